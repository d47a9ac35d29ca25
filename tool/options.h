// The command line: options in any order among the operands, "--name value"
// or "--name=value", one-letter forms, and "--" to end the options.
#ifndef TOOL_OPTIONS_H
#define TOOL_OPTIONS_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "formats/picture.h"

namespace tool {

struct OptionRule {
  const char* name;   // without the dashes
  char letter;        // 0 for none
  bool takes_value;
  // Another spelling: the option is stored under this name instead (so that
  // giving both spellings is "given twice"); null for none.
  const char* same_as = nullptr;
  // For a flag that stands for a valued option (--nofs for --dither none):
  // the value stored under `same_as`.
  const char* fixed_value = nullptr;
  // A value that may be left out (--floyd or --floyd=0.5): only the
  // "--name=value" form gives one, and the next argument stays an operand.
  bool value_optional = false;
};

class ParsedOptions {
 public:
  // Parses argv[first ...] against `rules`; a usage error for an unknown
  // option, a missing value or an option given twice.
  ParsedOptions(int argc, char** argv, int first, const std::vector<OptionRule>& rules);

  const std::vector<std::string>& operands() const { return operands_; }
  bool Has(const std::string& name) const { return values_.count(name) != 0; }
  // The option's value, or `fallback` when it was not given.
  std::string Value(const std::string& name, const std::string& fallback = "") const;

  // For a command's own reading of its operands (a bare colour count, as
  // pngquant takes one): the option `name` set to `value`, as if given (a
  // usage error when it was), and operand `index` taken away.
  void OperandAsOption(size_t index, const std::string& name);

 private:
  std::vector<std::string> operands_;
  std::map<std::string, std::string> values_;
};

// A whole number from `low` to `high`; a usage error naming `option`
// otherwise.
long ParseNumber(const std::string& option, const std::string& text, long low, long high);

// The same for counts beyond a long's range (a long has 32 bits on Windows).
uint64_t ParseCount(const std::string& option, const std::string& text, uint64_t low, uint64_t high);

// A colour: "#rrggbb", "rrggbb", "white" or "black".
formats::Rgb ParseColor(const std::string& option, const std::string& text);

}  // namespace tool

#endif  // TOOL_OPTIONS_H
