/*
 * Splits a command line into operands and a map of option values, and turns value texts into
 * numbers and colours. The constructor parses everything in one pass and stores each value as text
 * under its rule's main name. A command then asks with Has and Value and hands the text to the
 * Parse functions, which throw a usage error naming the option, so a malformed number is noticed
 * only when the command reads it.
 */
#include "tool/options.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>

#include "tool/errors.h"

namespace tool {

ParsedOptions::ParsedOptions(int argc, char** argv, int first, const std::vector<OptionRule>& rules) {
  bool options_ended = false;
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" is an operand, while "-5" is looked up as an option unless "--" came before it.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      operands_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const OptionRule* rule = nullptr;
    std::string value;
    bool has_value = false;
    if (arg[1] == '-') {
      std::string name = arg.substr(2);
      const size_t equals = name.find('=');
      if (equals != std::string::npos) {
        value = name.substr(equals + 1);
        name.erase(equals);
        has_value = true;
      }
      for (const OptionRule& s : rules)
        if (name == s.name) rule = &s;
    } else if (arg.size() == 2) {
      for (const OptionRule& s : rules)
        if (s.letter != 0 && arg[1] == s.letter) rule = &s;
    }
    if (rule == nullptr) throw formats::UsageError("unknown option " + arg + " (see duviza --help)");
    // A rule for "colours" with same_as "colors" stores under "colors", so callers look up one
    // name and the two spellings collide in the check below.
    const std::string name = rule->same_as != nullptr ? rule->same_as : rule->name;
    if (rule->takes_value && !has_value && !rule->value_optional) {
      if (i + 1 >= argc) throw formats::UsageError("--" + name + " needs a value");
      // The next argument is taken whatever it looks like: "-o --force" stores "--force" as the
      // output.
      value = argv[++i];
    } else if (!rule->takes_value && has_value) {
      throw formats::UsageError("--" + std::string(rule->name) + " takes no value");
    }
    if (rule->fixed_value != nullptr) value = rule->fixed_value;
    if (values_.count(name) != 0)
      throw formats::UsageError("--" + name + " is given twice" +
                       (rule->same_as != nullptr ? std::string(" (--") + rule->name + " is another spelling of it)"
                                                 : std::string()));
    values_[name] = value;
  }
}

void ParsedOptions::OperandAsOption(size_t index, const std::string& name) {
  if (values_.count(name) != 0)
    throw formats::UsageError("--" + name + " is given twice (a bare number before the inputs is --" + name + ")");
  values_[name] = operands_.at(index);
  // Later operands move down by one, so an index taken earlier for one of them no longer fits.
  operands_.erase(operands_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::string ParsedOptions::Value(const std::string& name, const std::string& fallback) const {
  const auto found = values_.find(name);
  return found == values_.end() ? fallback : found->second;
}

long ParseNumber(const std::string& option, const std::string& text, long low, long high) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // An overflowing text comes back from strtol as long's largest or smallest value, which the
  // range check refuses for any narrower limits.
  if (text.empty() || *end != '\0' || value < low || value > high)
    throw formats::UsageError("--" + option + " takes a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not \"" + text + "\"");
  return value;
}

uint64_t ParseCount(const std::string& option, const std::string& text, uint64_t low, uint64_t high) {
  // Only digits pass, because strtoull would accept "-1" and wrap it to 2^64 - 1. That largest
  // value has 20 digits, hence the length limit.
  bool digits = !text.empty() && text.size() <= 20;
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  errno = 0;
  const unsigned long long parsed = digits ? std::strtoull(text.c_str(), nullptr, 10) : 0;
  // Past 2^64 - 1 strtoull answers its largest value with ERANGE.
  const bool fits = digits && errno != ERANGE && parsed <= UINT64_MAX;
  const uint64_t value = fits ? static_cast<uint64_t>(parsed) : 0;
  if (!fits || value < low || value > high)
    throw formats::UsageError("--" + option + " takes a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not \"" + text + "\"");
  return value;
}

formats::Rgb ParseColor(const std::string& option, const std::string& text) {
  if (text == "white") return formats::Rgb{255, 255, 255};
  if (text == "black") return formats::Rgb{0, 0, 0};
  std::string hex = text[0] == '#' ? text.substr(1) : text;
  bool ok = hex.size() == 6;
  for (char c : hex) ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
  if (!ok) throw formats::UsageError("--" + option + " takes a colour as #rrggbb, white or black, not \"" + text + "\"");
  const unsigned long v = std::strtoul(hex.c_str(), nullptr, 16);
  // "#ff8000" gives v = 0xff8000; the shifts leave 0xff, 0xff80 and 0xff8000, and the casts keep
  // the low bytes 255, 128 and 0.
  return formats::Rgb{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

}  // namespace tool
