// The one exception family of the system: every layer raises and catches these.
#pragma once

#include <exception>
#include <utility>

#include "platform/rtl/text.h"

class Exception : public std::exception {
 public:
  explicit Exception(AnsiString message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }

  AnsiString Message;  // Windows-1251
};

// A text that is not a number of the asked kind.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A Variant that cannot become the asked type (Null to text, say).
class EVariantTypeCastError : public Exception {
 public:
  using Exception::Exception;
};

// An index outside a string or list.
class ERangeError : public Exception {
 public:
  using Exception::Exception;
};

// A file that could not be created, read or written; ErrorCode is the errno
// of the failure, so that the user can be told why.
class EFileError : public Exception {
 public:
  EFileError(AnsiString message, int error_code) : Exception(std::move(message)), ErrorCode(error_code) {}

  int ErrorCode;
};

// A value that could not be written to an INI file.
class EIniFileException : public EFileError {
 public:
  using EFileError::EFileError;
};

// A text that is not a well-formed journal XML document, or one that asks for
// what the reader refuses (a DTD). Line is 1-based, 0 when libxml2 gave none.
class EXmlParseError : public Exception {
 public:
  EXmlParseError(AnsiString message, int line) : Exception(std::move(message)), Line(line) {}

  int Line;
};
