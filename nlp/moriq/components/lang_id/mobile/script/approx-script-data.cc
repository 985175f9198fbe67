#include "nlp/moriq/components/lang_id/mobile/script/approx-script-data.h"

namespace nlp_moriq {
namespace mobile {
namespace approx_script_internal {

// The characters of Unicode 11.0 that have a specific script (neither
// Common nor Inherited), with the script numbers of ICU 62. The script
// numbers index the rows of the relevant-scripts embedding of the built-in
// model, so this mapping must not change.
//
// Consecutive ranges of one script are joined into one row when at most
// four unassigned code points and no assigned character lie between them;
// those few unassigned code points then count as that script. A Common or
// Inherited character always ends a row.
const ScriptRange kRanges[kNumRanges] = {
    {0x00041, 25, 25},  // U+0041..U+005A Latin
    {0x00061, 25, 25},  // U+0061..U+007A Latin
    {0x000AA, 0, 25},  // U+00AA..U+00AA Latin
    {0x000BA, 0, 25},  // U+00BA..U+00BA Latin
    {0x000C0, 22, 25},  // U+00C0..U+00D6 Latin
    {0x000D8, 30, 25},  // U+00D8..U+00F6 Latin
    {0x000F8, 448, 25},  // U+00F8..U+02B8 Latin
    {0x002E0, 4, 25},  // U+02E0..U+02E4 Latin
    {0x002EA, 1, 5},  // U+02EA..U+02EB Bopomofo
    {0x00370, 3, 14},  // U+0370..U+0373 Greek
    {0x00375, 8, 14},  // U+0375..U+037D Greek
    {0x0037F, 5, 14},  // U+037F..U+0384 Greek
    {0x00386, 0, 14},  // U+0386..U+0386 Greek
    {0x00388, 89, 14},  // U+0388..U+03E1 Greek
    {0x003E2, 13, 7},  // U+03E2..U+03EF Coptic
    {0x003F0, 15, 14},  // U+03F0..U+03FF Greek
    {0x00400, 132, 8},  // U+0400..U+0484 Cyrillic
    {0x00487, 168, 8},  // U+0487..U+052F Cyrillic
    {0x00531, 87, 3},  // U+0531..U+0588 Armenian
    {0x0058A, 5, 3},  // U+058A..U+058F Armenian
    {0x00591, 54, 19},  // U+0591..U+05C7 Hebrew
    {0x005D0, 36, 19},  // U+05D0..U+05F4 Hebrew
    {0x00600, 4, 2},  // U+0600..U+0604 Arabic
    {0x00606, 5, 2},  // U+0606..U+060B Arabic
    {0x0060D, 13, 2},  // U+060D..U+061A Arabic
    {0x0061C, 2, 2},  // U+061C..U+061E Arabic
    {0x00620, 31, 2},  // U+0620..U+063F Arabic
    {0x00641, 9, 2},  // U+0641..U+064A Arabic
    {0x00656, 25, 2},  // U+0656..U+066F Arabic
    {0x00671, 107, 2},  // U+0671..U+06DC Arabic
    {0x006DE, 33, 2},  // U+06DE..U+06FF Arabic
    {0x00700, 79, 34},  // U+0700..U+074F Syriac
    {0x00750, 47, 2},  // U+0750..U+077F Arabic
    {0x00780, 49, 37},  // U+0780..U+07B1 Thaana
    {0x007C0, 63, 87},  // U+07C0..U+07FF Nko
    {0x00800, 62, 126},  // U+0800..U+083E Samaritan
    {0x00840, 30, 84},  // U+0840..U+085E Mandaic
    {0x00860, 10, 34},  // U+0860..U+086A Syriac
    {0x008A0, 29, 2},  // U+08A0..U+08BD Arabic
    {0x008D3, 14, 2},  // U+08D3..U+08E1 Arabic
    {0x008E3, 28, 2},  // U+08E3..U+08FF Arabic
    {0x00900, 80, 10},  // U+0900..U+0950 Devanagari
    {0x00953, 16, 10},  // U+0953..U+0963 Devanagari
    {0x00966, 25, 10},  // U+0966..U+097F Devanagari
    {0x00980, 78, 4},  // U+0980..U+09CE Bengali
    {0x009D7, 39, 4},  // U+09D7..U+09FE Bengali
    {0x00A01, 80, 16},  // U+0A01..U+0A51 Gurmukhi
    {0x00A59, 5, 16},  // U+0A59..U+0A5E Gurmukhi
    {0x00A66, 16, 16},  // U+0A66..U+0A76 Gurmukhi
    {0x00A81, 79, 15},  // U+0A81..U+0AD0 Gujarati
    {0x00AE0, 17, 15},  // U+0AE0..U+0AF1 Gujarati
    {0x00AF9, 6, 15},  // U+0AF9..U+0AFF Gujarati
    {0x00B01, 76, 31},  // U+0B01..U+0B4D Oriya
    {0x00B56, 33, 31},  // U+0B56..U+0B77 Oriya
    {0x00B82, 78, 35},  // U+0B82..U+0BD0 Tamil
    {0x00BD7, 0, 35},  // U+0BD7..U+0BD7 Tamil
    {0x00BE6, 20, 35},  // U+0BE6..U+0BFA Tamil
    {0x00C00, 77, 36},  // U+0C00..U+0C4D Telugu
    {0x00C55, 5, 36},  // U+0C55..U+0C5A Telugu
    {0x00C60, 15, 36},  // U+0C60..U+0C6F Telugu
    {0x00C78, 7, 36},  // U+0C78..U+0C7F Telugu
    {0x00C80, 77, 21},  // U+0C80..U+0CCD Kannada
    {0x00CD5, 1, 21},  // U+0CD5..U+0CD6 Kannada
    {0x00CDE, 20, 21},  // U+0CDE..U+0CF2 Kannada
    {0x00D00, 127, 26},  // U+0D00..U+0D7F Malayalam
    {0x00D82, 93, 33},  // U+0D82..U+0DDF Sinhala
    {0x00DE6, 14, 33},  // U+0DE6..U+0DF4 Sinhala
    {0x00E01, 57, 38},  // U+0E01..U+0E3A Thai
    {0x00E40, 27, 38},  // U+0E40..U+0E5B Thai
    {0x00E81, 12, 24},  // U+0E81..U+0E8D Lao
    {0x00E94, 75, 24},  // U+0E94..U+0EDF Lao
    {0x00F00, 212, 39},  // U+0F00..U+0FD4 Tibetan
    {0x00FD9, 1, 39},  // U+0FD9..U+0FDA Tibetan
    {0x01000, 159, 28},  // U+1000..U+109F Myanmar
    {0x010A0, 39, 12},  // U+10A0..U+10C7 Georgian
    {0x010CD, 45, 12},  // U+10CD..U+10FA Georgian
    {0x010FC, 3, 12},  // U+10FC..U+10FF Georgian
    {0x01100, 255, 18},  // U+1100..U+11FF Hangul
    {0x01200, 409, 11},  // U+1200..U+1399 Ethiopic
    {0x013A0, 93, 6},  // U+13A0..U+13FD Cherokee
    {0x01400, 639, 40},  // U+1400..U+167F Canadian Aboriginal
    {0x01680, 28, 29},  // U+1680..U+169C Ogham
    {0x016A0, 74, 32},  // U+16A0..U+16EA Runic
    {0x016EE, 10, 32},  // U+16EE..U+16F8 Runic
    {0x01700, 20, 42},  // U+1700..U+1714 Tagalog
    {0x01720, 20, 43},  // U+1720..U+1734 Hanunoo
    {0x01740, 19, 44},  // U+1740..U+1753 Buhid
    {0x01760, 19, 45},  // U+1760..U+1773 Tagbanwa
    {0x01780, 105, 23},  // U+1780..U+17E9 Khmer
    {0x017F0, 9, 23},  // U+17F0..U+17F9 Khmer
    {0x01800, 1, 27},  // U+1800..U+1801 Mongolian
    {0x01804, 0, 27},  // U+1804..U+1804 Mongolian
    {0x01806, 19, 27},  // U+1806..U+1819 Mongolian
    {0x01820, 88, 27},  // U+1820..U+1878 Mongolian
    {0x01880, 42, 27},  // U+1880..U+18AA Mongolian
    {0x018B0, 69, 40},  // U+18B0..U+18F5 Canadian Aboriginal
    {0x01900, 79, 48},  // U+1900..U+194F Limbu
    {0x01950, 36, 52},  // U+1950..U+1974 Tai Le
    {0x01980, 73, 59},  // U+1980..U+19C9 New Tai Lue
    {0x019D0, 15, 59},  // U+19D0..U+19DF New Tai Lue
    {0x019E0, 31, 23},  // U+19E0..U+19FF Khmer
    {0x01A00, 31, 55},  // U+1A00..U+1A1F Buginese
    {0x01A20, 105, 106},  // U+1A20..U+1A89 Tai Tham
    {0x01A90, 9, 106},  // U+1A90..U+1A99 Tai Tham
    {0x01AA0, 13, 106},  // U+1AA0..U+1AAD Tai Tham
    {0x01B00, 124, 62},  // U+1B00..U+1B7C Balinese
    {0x01B80, 63, 113},  // U+1B80..U+1BBF Sundanese
    {0x01BC0, 51, 63},  // U+1BC0..U+1BF3 Batak
    {0x01BFC, 3, 63},  // U+1BFC..U+1BFF Batak
    {0x01C00, 79, 82},  // U+1C00..U+1C4F Lepcha
    {0x01C50, 47, 109},  // U+1C50..U+1C7F Ol Chiki
    {0x01C80, 8, 8},  // U+1C80..U+1C88 Cyrillic
    {0x01C90, 47, 12},  // U+1C90..U+1CBF Georgian
    {0x01CC0, 7, 113},  // U+1CC0..U+1CC7 Sundanese
    {0x01D00, 37, 25},  // U+1D00..U+1D25 Latin
    {0x01D26, 4, 14},  // U+1D26..U+1D2A Greek
    {0x01D2B, 0, 8},  // U+1D2B..U+1D2B Cyrillic
    {0x01D2C, 48, 25},  // U+1D2C..U+1D5C Latin
    {0x01D5D, 4, 14},  // U+1D5D..U+1D61 Greek
    {0x01D62, 3, 25},  // U+1D62..U+1D65 Latin
    {0x01D66, 4, 14},  // U+1D66..U+1D6A Greek
    {0x01D6B, 12, 25},  // U+1D6B..U+1D77 Latin
    {0x01D78, 0, 8},  // U+1D78..U+1D78 Cyrillic
    {0x01D79, 69, 25},  // U+1D79..U+1DBE Latin
    {0x01DBF, 0, 14},  // U+1DBF..U+1DBF Greek
    {0x01E00, 255, 25},  // U+1E00..U+1EFF Latin
    {0x01F00, 254, 14},  // U+1F00..U+1FFE Greek
    {0x02071, 0, 25},  // U+2071..U+2071 Latin
    {0x0207F, 0, 25},  // U+207F..U+207F Latin
    {0x02090, 12, 25},  // U+2090..U+209C Latin
    {0x02126, 0, 14},  // U+2126..U+2126 Greek
    {0x0212A, 1, 25},  // U+212A..U+212B Latin
    {0x02132, 0, 25},  // U+2132..U+2132 Latin
    {0x0214E, 0, 25},  // U+214E..U+214E Latin
    {0x02160, 40, 25},  // U+2160..U+2188 Latin
    {0x02800, 255, 46},  // U+2800..U+28FF Braille
    {0x02C00, 94, 56},  // U+2C00..U+2C5E Glagolitic
    {0x02C60, 31, 25},  // U+2C60..U+2C7F Latin
    {0x02C80, 115, 7},  // U+2C80..U+2CF3 Coptic
    {0x02CF9, 6, 7},  // U+2CF9..U+2CFF Coptic
    {0x02D00, 39, 12},  // U+2D00..U+2D27 Georgian
    {0x02D2D, 0, 12},  // U+2D2D..U+2D2D Georgian
    {0x02D30, 55, 60},  // U+2D30..U+2D67 Tifinagh
    {0x02D6F, 1, 60},  // U+2D6F..U+2D70 Tifinagh
    {0x02D7F, 0, 60},  // U+2D7F..U+2D7F Tifinagh
    {0x02D80, 22, 11},  // U+2D80..U+2D96 Ethiopic
    {0x02DA0, 62, 11},  // U+2DA0..U+2DDE Ethiopic
    {0x02DE0, 31, 8},  // U+2DE0..U+2DFF Cyrillic
    {0x02E80, 115, 17},  // U+2E80..U+2EF3 Han
    {0x02F00, 213, 17},  // U+2F00..U+2FD5 Han
    {0x03005, 0, 17},  // U+3005..U+3005 Han
    {0x03007, 0, 17},  // U+3007..U+3007 Han
    {0x03021, 8, 17},  // U+3021..U+3029 Han
    {0x0302E, 1, 18},  // U+302E..U+302F Hangul
    {0x03038, 3, 17},  // U+3038..U+303B Han
    {0x03041, 85, 20},  // U+3041..U+3096 Hiragana
    {0x0309D, 2, 20},  // U+309D..U+309F Hiragana
    {0x030A1, 89, 22},  // U+30A1..U+30FA Katakana
    {0x030FD, 2, 22},  // U+30FD..U+30FF Katakana
    {0x03105, 42, 5},  // U+3105..U+312F Bopomofo
    {0x03131, 93, 18},  // U+3131..U+318E Hangul
    {0x031A0, 26, 5},  // U+31A0..U+31BA Bopomofo
    {0x031F0, 15, 22},  // U+31F0..U+31FF Katakana
    {0x03200, 30, 18},  // U+3200..U+321E Hangul
    {0x03260, 30, 18},  // U+3260..U+327E Hangul
    {0x032D0, 135, 22},  // U+32D0..U+3357 Katakana
    {0x03400, 6581, 17},  // U+3400..U+4DB5 Han
    {0x04E00, 20975, 17},  // U+4E00..U+9FEF Han
    {0x0A000, 1222, 41},  // U+A000..U+A4C6 Yi
    {0x0A4D0, 47, 131},  // U+A4D0..U+A4FF Lisu
    {0x0A500, 299, 99},  // U+A500..U+A62B Vai
    {0x0A640, 95, 8},  // U+A640..U+A69F Cyrillic
    {0x0A6A0, 87, 130},  // U+A6A0..U+A6F7 Bamum
    {0x0A722, 101, 25},  // U+A722..U+A787 Latin
    {0x0A78B, 46, 25},  // U+A78B..U+A7B9 Latin
    {0x0A7F7, 8, 25},  // U+A7F7..U+A7FF Latin
    {0x0A800, 43, 58},  // U+A800..U+A82B Syloti Nagri
    {0x0A840, 55, 90},  // U+A840..U+A877 Phags Pa
    {0x0A880, 69, 111},  // U+A880..U+A8C5 Saurashtra
    {0x0A8CE, 11, 111},  // U+A8CE..U+A8D9 Saurashtra
    {0x0A8E0, 31, 10},  // U+A8E0..U+A8FF Devanagari
    {0x0A900, 45, 79},  // U+A900..U+A92D Kayah Li
    {0x0A92F, 0, 79},  // U+A92F..U+A92F Kayah Li
    {0x0A930, 35, 110},  // U+A930..U+A953 Rejang
    {0x0A95F, 0, 110},  // U+A95F..U+A95F Rejang
    {0x0A960, 28, 18},  // U+A960..U+A97C Hangul
    {0x0A980, 77, 78},  // U+A980..U+A9CD Javanese
    {0x0A9D0, 15, 78},  // U+A9D0..U+A9DF Javanese
    {0x0A9E0, 30, 28},  // U+A9E0..U+A9FE Myanmar
    {0x0AA00, 54, 66},  // U+AA00..U+AA36 Cham
    {0x0AA40, 31, 66},  // U+AA40..U+AA5F Cham
    {0x0AA60, 31, 28},  // U+AA60..U+AA7F Myanmar
    {0x0AA80, 66, 127},  // U+AA80..U+AAC2 Tai Viet
    {0x0AADB, 4, 127},  // U+AADB..U+AADF Tai Viet
    {0x0AAE0, 22, 115},  // U+AAE0..U+AAF6 Meetei Mayek
    {0x0AB01, 21, 11},  // U+AB01..U+AB16 Ethiopic
    {0x0AB20, 14, 11},  // U+AB20..U+AB2E Ethiopic
    {0x0AB30, 42, 25},  // U+AB30..U+AB5A Latin
    {0x0AB5C, 8, 25},  // U+AB5C..U+AB64 Latin
    {0x0AB65, 0, 14},  // U+AB65..U+AB65 Greek
    {0x0AB70, 79, 6},  // U+AB70..U+ABBF Cherokee
    {0x0ABC0, 57, 115},  // U+ABC0..U+ABF9 Meetei Mayek
    {0x0AC00, 11171, 18},  // U+AC00..U+D7A3 Hangul
    {0x0D7B0, 75, 18},  // U+D7B0..U+D7FB Hangul
    {0x0F900, 473, 17},  // U+F900..U+FAD9 Han
    {0x0FB00, 6, 25},  // U+FB00..U+FB06 Latin
    {0x0FB13, 4, 3},  // U+FB13..U+FB17 Armenian
    {0x0FB1D, 50, 19},  // U+FB1D..U+FB4F Hebrew
    {0x0FB50, 113, 2},  // U+FB50..U+FBC1 Arabic
    {0x0FBD3, 362, 2},  // U+FBD3..U+FD3D Arabic
    {0x0FD50, 119, 2},  // U+FD50..U+FDC7 Arabic
    {0x0FDF0, 13, 2},  // U+FDF0..U+FDFD Arabic
    {0x0FE2E, 1, 8},  // U+FE2E..U+FE2F Cyrillic
    {0x0FE70, 140, 2},  // U+FE70..U+FEFC Arabic
    {0x0FF21, 25, 25},  // U+FF21..U+FF3A Latin
    {0x0FF41, 25, 25},  // U+FF41..U+FF5A Latin
    {0x0FF66, 9, 22},  // U+FF66..U+FF6F Katakana
    {0x0FF71, 44, 22},  // U+FF71..U+FF9D Katakana
    {0x0FFA0, 60, 18},  // U+FFA0..U+FFDC Hangul
    {0x10000, 93, 49},  // U+10000..U+1005D Linear B
    {0x10080, 122, 49},  // U+10080..U+100FA Linear B
    {0x10140, 78, 14},  // U+10140..U+1018E Greek
    {0x101A0, 0, 14},  // U+101A0..U+101A0 Greek
    {0x10280, 28, 107},  // U+10280..U+1029C Lycian
    {0x102A0, 48, 104},  // U+102A0..U+102D0 Carian
    {0x10300, 35, 30},  // U+10300..U+10323 Old Italic
    {0x1032D, 2, 30},  // U+1032D..U+1032F Old Italic
    {0x10330, 26, 13},  // U+10330..U+1034A Gothic
    {0x10350, 42, 89},  // U+10350..U+1037A Old Permic
    {0x10380, 31, 53},  // U+10380..U+1039F Ugaritic
    {0x103A0, 53, 61},  // U+103A0..U+103D5 Old Persian
    {0x10400, 79, 9},  // U+10400..U+1044F Deseret
    {0x10450, 47, 51},  // U+10450..U+1047F Shavian
    {0x10480, 41, 50},  // U+10480..U+104A9 Osmanya
    {0x104B0, 75, 171},  // U+104B0..U+104FB Osage
    {0x10500, 39, 136},  // U+10500..U+10527 Elbasan
    {0x10530, 51, 159},  // U+10530..U+10563 Caucasian Albanian
    {0x1056F, 0, 159},  // U+1056F..U+1056F Caucasian Albanian
    {0x10600, 310, 83},  // U+10600..U+10736 Linear A
    {0x10740, 21, 83},  // U+10740..U+10755 Linear A
    {0x10760, 7, 83},  // U+10760..U+10767 Linear A
    {0x10800, 63, 47},  // U+10800..U+1083F Cypriot
    {0x10840, 31, 116},  // U+10840..U+1085F Imperial Aramaic
    {0x10860, 31, 144},  // U+10860..U+1087F Palmyrene
    {0x10880, 30, 143},  // U+10880..U+1089E Nabataean
    {0x108A7, 8, 143},  // U+108A7..U+108AF Nabataean
    {0x108E0, 21, 162},  // U+108E0..U+108F5 Hatran
    {0x108FB, 4, 162},  // U+108FB..U+108FF Hatran
    {0x10900, 31, 91},  // U+10900..U+1091F Phoenician
    {0x10920, 25, 108},  // U+10920..U+10939 Lydian
    {0x1093F, 0, 108},  // U+1093F..U+1093F Lydian
    {0x10980, 31, 86},  // U+10980..U+1099F Meroitic Hieroglyphs
    {0x109A0, 95, 141},  // U+109A0..U+109FF Meroitic Cursive
    {0x10A00, 6, 57},  // U+10A00..U+10A06 Kharoshthi
    {0x10A0C, 60, 57},  // U+10A0C..U+10A48 Kharoshthi
    {0x10A50, 8, 57},  // U+10A50..U+10A58 Kharoshthi
    {0x10A60, 31, 133},  // U+10A60..U+10A7F Old South Arabian
    {0x10A80, 31, 142},  // U+10A80..U+10A9F Old North Arabian
    {0x10AC0, 54, 121},  // U+10AC0..U+10AF6 Manichaean
    {0x10B00, 63, 117},  // U+10B00..U+10B3F Avestan
    {0x10B40, 31, 125},  // U+10B40..U+10B5F Inscriptional Parthian
    {0x10B60, 18, 122},  // U+10B60..U+10B72 Inscriptional Pahlavi
    {0x10B78, 7, 122},  // U+10B78..U+10B7F Inscriptional Pahlavi
    {0x10B80, 17, 123},  // U+10B80..U+10B91 Psalter Pahlavi
    {0x10B99, 3, 123},  // U+10B99..U+10B9C Psalter Pahlavi
    {0x10BA9, 6, 123},  // U+10BA9..U+10BAF Psalter Pahlavi
    {0x10C00, 72, 88},  // U+10C00..U+10C48 Old Turkic
    {0x10C80, 50, 76},  // U+10C80..U+10CB2 Old Hungarian
    {0x10CC0, 50, 76},  // U+10CC0..U+10CF2 Old Hungarian
    {0x10CFA, 5, 76},  // U+10CFA..U+10CFF Old Hungarian
    {0x10D00, 39, 182},  // U+10D00..U+10D27 Hanifi Rohingya
    {0x10D30, 9, 182},  // U+10D30..U+10D39 Hanifi Rohingya
    {0x10E60, 30, 2},  // U+10E60..U+10E7E Arabic
    {0x10F00, 39, 184},  // U+10F00..U+10F27 Old Sogdian
    {0x10F30, 41, 183},  // U+10F30..U+10F59 Sogdian
    {0x11000, 111, 65},  // U+11000..U+1106F Brahmi
    {0x1107F, 0, 65},  // U+1107F..U+1107F Brahmi
    {0x11080, 65, 120},  // U+11080..U+110C1 Kaithi
    {0x110CD, 0, 120},  // U+110CD..U+110CD Kaithi
    {0x110D0, 24, 152},  // U+110D0..U+110E8 Sora Sompeng
    {0x110F0, 9, 152},  // U+110F0..U+110F9 Sora Sompeng
    {0x11100, 70, 118},  // U+11100..U+11146 Chakma
    {0x11150, 38, 160},  // U+11150..U+11176 Mahajani
    {0x11180, 95, 151},  // U+11180..U+111DF Sharada
    {0x111E1, 19, 33},  // U+111E1..U+111F4 Sinhala
    {0x11200, 62, 157},  // U+11200..U+1123E Khojki
    {0x11280, 41, 164},  // U+11280..U+112A9 Multani
    {0x112B0, 58, 145},  // U+112B0..U+112EA Khudawadi
    {0x112F0, 9, 145},  // U+112F0..U+112F9 Khudawadi
    {0x11300, 57, 137},  // U+11300..U+11339 Grantha
    {0x1133C, 20, 137},  // U+1133C..U+11350 Grantha
    {0x11357, 0, 137},  // U+11357..U+11357 Grantha
    {0x1135D, 23, 137},  // U+1135D..U+11374 Grantha
    {0x11400, 94, 170},  // U+11400..U+1145E Newa
    {0x11480, 71, 158},  // U+11480..U+114C7 Tirhuta
    {0x114D0, 9, 158},  // U+114D0..U+114D9 Tirhuta
    {0x11580, 93, 166},  // U+11580..U+115DD Siddham
    {0x11600, 68, 163},  // U+11600..U+11644 Modi
    {0x11650, 9, 163},  // U+11650..U+11659 Modi
    {0x11660, 12, 27},  // U+11660..U+1166C Mongolian
    {0x11680, 55, 153},  // U+11680..U+116B7 Takri
    {0x116C0, 9, 153},  // U+116C0..U+116C9 Takri
    {0x11700, 63, 161},  // U+11700..U+1173F Ahom
    {0x11800, 59, 178},  // U+11800..U+1183B Dogra
    {0x118A0, 82, 146},  // U+118A0..U+118F2 Warang Citi
    {0x118FF, 0, 146},  // U+118FF..U+118FF Warang Citi
    {0x11A00, 71, 177},  // U+11A00..U+11A47 Zanabazar Square
    {0x11A50, 82, 176},  // U+11A50..U+11AA2 Soyombo
    {0x11AC0, 56, 165},  // U+11AC0..U+11AF8 Pau Cin Hau
    {0x11C00, 69, 168},  // U+11C00..U+11C45 Bhaiksuki
    {0x11C50, 28, 168},  // U+11C50..U+11C6C Bhaiksuki
    {0x11C70, 70, 169},  // U+11C70..U+11CB6 Marchen
    {0x11D00, 71, 175},  // U+11D00..U+11D47 Masaram Gondi
    {0x11D50, 9, 175},  // U+11D50..U+11D59 Masaram Gondi
    {0x11D60, 56, 179},  // U+11D60..U+11D98 Gunjala Gondi
    {0x11DA0, 9, 179},  // U+11DA0..U+11DA9 Gunjala Gondi
    {0x11EE0, 24, 180},  // U+11EE0..U+11EF8 Makasar
    {0x12000, 921, 101},  // U+12000..U+12399 Cuneiform
    {0x12400, 116, 101},  // U+12400..U+12474 Cuneiform
    {0x12480, 195, 101},  // U+12480..U+12543 Cuneiform
    {0x13000, 1070, 71},  // U+13000..U+1342E Egyptian Hieroglyphs
    {0x14400, 582, 156},  // U+14400..U+14646 Anatolian Hieroglyphs
    {0x16800, 568, 130},  // U+16800..U+16A38 Bamum
    {0x16A40, 47, 149},  // U+16A40..U+16A6F Mro
    {0x16AD0, 37, 134},  // U+16AD0..U+16AF5 Bassa Vah
    {0x16B00, 69, 75},  // U+16B00..U+16B45 Pahawh Hmong
    {0x16B50, 39, 75},  // U+16B50..U+16B77 Pahawh Hmong
    {0x16B7D, 18, 75},  // U+16B7D..U+16B8F Pahawh Hmong
    {0x16E40, 90, 181},  // U+16E40..U+16E9A Medefaidrin
    {0x16F00, 68, 92},  // U+16F00..U+16F44 Miao
    {0x16F50, 46, 92},  // U+16F50..U+16F7E Miao
    {0x16F8F, 16, 92},  // U+16F8F..U+16F9F Miao
    {0x16FE0, 0, 154},  // U+16FE0..U+16FE0 Tangut
    {0x16FE1, 0, 150},  // U+16FE1..U+16FE1 Nushu
    {0x17000, 6129, 154},  // U+17000..U+187F1 Tangut
    {0x18800, 754, 154},  // U+18800..U+18AF2 Tangut
    {0x1B000, 0, 22},  // U+1B000..U+1B000 Katakana
    {0x1B001, 285, 20},  // U+1B001..U+1B11E Hiragana
    {0x1B170, 395, 150},  // U+1B170..U+1B2FB Nushu
    {0x1BC00, 106, 135},  // U+1BC00..U+1BC6A Duployan
    {0x1BC70, 24, 135},  // U+1BC70..U+1BC88 Duployan
    {0x1BC90, 15, 135},  // U+1BC90..U+1BC9F Duployan
    {0x1D200, 69, 14},  // U+1D200..U+1D245 Greek
    {0x1D800, 651, 112},  // U+1D800..U+1DA8B SignWriting
    {0x1DA9B, 20, 112},  // U+1DA9B..U+1DAAF SignWriting
    {0x1E000, 42, 56},  // U+1E000..U+1E02A Glagolitic
    {0x1E800, 214, 140},  // U+1E800..U+1E8D6 Mende Kikakui
    {0x1E900, 74, 167},  // U+1E900..U+1E94A Adlam
    {0x1E950, 15, 167},  // U+1E950..U+1E95F Adlam
    {0x1EE00, 59, 2},  // U+1EE00..U+1EE3B Arabic
    {0x1EE42, 89, 2},  // U+1EE42..U+1EE9B Arabic
    {0x1EEA1, 26, 2},  // U+1EEA1..U+1EEBB Arabic
    {0x1EEF0, 1, 2},  // U+1EEF0..U+1EEF1 Arabic
    {0x1F200, 0, 20},  // U+1F200..U+1F200 Hiragana
    {0x20000, 42710, 17},  // U+20000..U+2A6D6 Han
    {0x2A700, 4148, 17},  // U+2A700..U+2B734 Han
    {0x2B740, 5985, 17},  // U+2B740..U+2CEA1 Han
    {0x2CEB0, 7472, 17},  // U+2CEB0..U+2EBE0 Han
    {0x2F800, 541, 17},  // U+2F800..U+2FA1D Han
};

const uint8_t kMaxScript = 184;

}  // namespace approx_script_internal
}  // namespace mobile
}  // namespace nlp_moriq
