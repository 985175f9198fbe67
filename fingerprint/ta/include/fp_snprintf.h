// The bounded formatter of file names, paths and the version text.
//
// A printf-style formatter for 256-byte buffers. It differs from the C
// library's snprintf where the device's formatter does:
//  - "l" is the 32-bit long of the device: %ld, %lx, %D, %U, %O take a 32-bit
//    argument (pass int32_t/uint32_t); "ll" takes a 64-bit one; "h" is
//    accepted and the value printed as a full int; "hh" is no length, its
//    second "h" is the conversion character.
//  - %s of a null pointer prints nothing; %p prints "0x" and the value in
//    lowercase hexadecimal (a null pointer gives "0x0").
//  - An unknown conversion character (%y, %f, %n, %z...) prints itself,
//    without width or fill, and takes no argument; "%" at the end of the
//    format prints nothing.
//  - A null format gives an empty string and the result 0.
// There is no floating point and no locale; the apostrophe flag is ignored.
#ifndef FINGERPRINT_TA_FP_SNPRINTF_H_
#define FINGERPRINT_TA_FP_SNPRINTF_H_

#ifdef __cplusplus
extern "C" {
#endif

#define FP_PATH_BYTES 256

// Formats into buf, which must hold FP_PATH_BYTES bytes: at most 255
// characters and a terminating zero. Returns the length the whole output
// would have had without the bound (256 or more: the text was cut). Never
// fails. No format checking is declared, because "l" means 32 bits here.
int fp_snprintf(char* buf, const char* format, ...);

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_FP_SNPRINTF_H_
