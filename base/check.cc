#include "base/check.h"

namespace base_logging {
namespace {

void WriteCharacter(std::ostream& os, int code) {
  if (code >= 0x20 && code <= 0x7e) {
    os << '\'' << static_cast<char>(code) << '\'';
  } else {
    os << "char value " << code;
  }
}

}  // namespace

// Plain char is unsigned on the phone's ARM: its code is the byte value on
// every host too.
void WriteCheckOpValue(std::ostream& os, char value) {
  WriteCharacter(os, static_cast<unsigned char>(value));
}
void WriteCheckOpValue(std::ostream& os, signed char value) { WriteCharacter(os, value); }
void WriteCheckOpValue(std::ostream& os, unsigned char value) { WriteCharacter(os, value); }
void WriteCheckOpValue(std::ostream& os, std::nullptr_t) { os << "nullptr"; }

CheckOpMessage::CheckOpMessage(const char* expression_text)
    : stream_(new std::ostringstream(std::ios_base::out)) {
  *stream_ << expression_text << " (";
}

CheckOpMessage::~CheckOpMessage() { delete stream_; }

std::ostream* CheckOpMessage::ForSecondOperand() {
  *stream_ << " vs. ";
  return stream_;
}

std::string* CheckOpMessage::TakeText() {
  *stream_ << ")";
  return new std::string(stream_->str());
}

}  // namespace base_logging
