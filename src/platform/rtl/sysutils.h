// Conversions, formatting settings, the clock and file-path helpers of the
// run-time library, with the results and failures the system relies on.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

// Signed 32-bit: leading blanks, an optional sign, decimal digits or "$" hex.
// Anything else raises EConvertError "'%s' is not a valid integer value".
int StrToInt(const AnsiString& text);
int StrToIntDef(const AnsiString& text, int default_value);
AnsiString IntToStr(int value);

// Uses DecimalSeparator; failures raise EConvertError "'%s' is not a valid floating point value".
double StrToFloat(const AnsiString& text);
// As StrToFloat, for a value stored in a 4-byte float: beyond its range fails the same way.
float StrToSingle(const AnsiString& text);

// The value is rounded once, half away from zero on its exact decimal value: ffFixed and ffNumber to
// the lesser of `precision` significant digits and `digits` decimals, written with exactly `digits`
// decimals (ffNumber groups the integer digits by three with ThousandSeparator); an integer part longer
// than the precision is written in ffGeneral's exponent form instead ("1.23456789E10"). ffGeneral keeps
// `precision` significant digits without trailing zeros, in exponent form from 1E-5 down and beyond the
// precision, with at least `digits` (0..4) exponent digits; ffExponent writes d.ddd...E+dd. A "-" only
// when the rounded value is not zero. ffCurrency is not supported and raises EConvertError.
enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
AnsiString FloatToStrF(double value, TFloatFormat format, int precision, int digits);

AnsiString UpperCase(const AnsiString& text);  // ASCII letters only

// Process-wide formatting settings (Windows-1251 texts).
extern char DecimalSeparator;
extern AnsiString ThousandSeparator;  // empty: no grouping
extern char DateSeparator;
extern AnsiString ShortDateFormat;
extern AnsiString LongTimeFormat;

// 1-based character access with the range check of the platform's strings:
// an index outside 1..Length raises ERangeError.
char& char_at(AnsiString& text, int index);

// File paths are the file system's own bytes, whatever characters they hold:
// they go to the system unchanged and become system text only to be shown
// (rtl::shown_path).
std::string ExtractFilePath(const std::string& path);  // folder with its trailing '/'
std::string ChangeFileExt(const std::string& path, const std::string& extension);
bool FileExists(const std::string& path);
std::string executable_path();  // full path of the running program

// Date and time texts. The format letters are the run-time library's: d dd m mm yy yyyy h hh n nn s ss
// ("m" after an hour means minutes), ampm (12-hour clock), "/" for DateSeparator, text in quotes as it
// stands. The time point's calendar fields are read as the local wall time (see rtl::now).
AnsiString FormatDateTime(const AnsiString& format, std::chrono::system_clock::time_point when);
AnsiString DateToStr(std::chrono::system_clock::time_point when);  // in ShortDateFormat
AnsiString TimeToStr(std::chrono::system_clock::time_point when);  // in LongTimeFormat

namespace rtl {
// A path as a message shows it: its bytes read as UTF-8, each character that
// Windows-1251 lacks (and each byte that is no UTF-8) as "?".
AnsiString shown_path(std::string_view path);

// The current local date and time: a time point whose calendar fields, read as UTC, are the local wall
// time, so that tests can install a clock without caring for the time zone.
using Clock = std::function<std::chrono::system_clock::time_point()>;
Clock set_clock(Clock clock);  // returns the replaced one; empty restores the system clock
std::chrono::system_clock::time_point now();
}  // namespace rtl
