#include "tool/batch_plan.h"

#include <filesystem>
#include <map>

#include "tool/errors.h"
#include "formats/file_io.h"
#include "formats/png_io.h"

namespace tool {

namespace {

namespace fs = std::filesystem;

// One spelling per file, for telling whether two names are the same file:
// absolute, normal, and the links of the part that exists resolved, so that
// "out/../a.png" and a link to a.png are a.png.
std::string Identity(const std::string& path) {
  std::error_code ec;
  // The weak form accepts a path whose last parts do not exist yet, as an output's often do not.
  // If it fails, the absolute path is used with its links unresolved, and failing that the path as
  // given.
  const fs::path canonical = fs::weakly_canonical(fs::path(path), ec);
  if (!ec) return canonical.lexically_normal().string();
  const fs::path absolute = fs::absolute(fs::path(path), ec);
  return (ec ? fs::path(path) : absolute).lexically_normal().string();
}

// A folder's identity, whether or not its name ends in a separator.
std::string FolderIdentity(const std::string& folder) {
  std::string identity = Identity(folder);
  while (identity.size() > 1 && (identity.back() == '/' || identity.back() == '\\')) identity.pop_back();
  return identity;
}

bool Writable(const std::string& extension) {
  if (extension.empty()) return false;
  try {
    CheckFormatName(extension);
    return true;
  } catch (const formats::ToolError&) {
    return false;
  }
}

}  // namespace

std::string BatchOutputName(const std::string& input, const BatchNaming& naming) {
  const fs::path path(input);
  std::string extension = naming.extension;
  if (extension.empty()) {
    const std::string own = formats::LowerExtension(input);
    extension = Writable(own) ? own : formats::PngSupported() ? "png" : "bmp";
  }
  std::string ending = "." + extension;
  if (!naming.ext.empty()) ending = naming.ext.find('.') == std::string::npos ? "." + naming.ext : naming.ext;
  const std::string leaf = path.stem().string() + naming.suffix + ending;
  const fs::path folder = naming.folder.empty() ? path.parent_path() : fs::path(naming.folder);
  return (folder / leaf).string();
}

std::vector<ReduceJob> PlanBatch(const std::vector<std::string>& inputs, const BatchNaming& naming) {
  if (inputs.empty()) throw formats::UsageError("reduce takes one or more inputs: duviza reduce IN... -o DIR");
  if (!naming.folder.empty()) {
    std::error_code ec;
    const fs::file_status status = fs::status(fs::path(naming.folder), ec);
    if (fs::exists(status) && !fs::is_directory(status))
      throw formats::UsageError("-o names the output folder of a batch, and " + naming.folder +
                       " is not one (for one output file: duviza reduce IN -o OUT)");
  }
  std::map<std::string, std::string> inputs_by_identity;
  for (const std::string& input : inputs) {
    if (input == "-")
      throw formats::UsageError("standard input (-) takes a named output: duviza reduce - OUT, not -o or --suffix");
    inputs_by_identity.emplace(Identity(input), input);
  }
  std::vector<ReduceJob> jobs;
  std::map<std::string, std::string> outputs;  // identity -> the input writing it
  // Every clash is named, not only the first, so that one run shows the
  // user all there is to rename.
  std::vector<std::string> clashes;
  for (const std::string& input : inputs) {
    ReduceJob job{input, BatchOutputName(input, naming)};
    const std::string identity = Identity(job.output);
    const auto taken = outputs.find(identity);
    if (taken != outputs.end()) {
      clashes.push_back(taken->second + " and " + input + " would both be written to " + job.output);
      continue;
    }
    const auto read = inputs_by_identity.find(identity);
    if (read != inputs_by_identity.end() && Identity(read->second) != Identity(input))
      clashes.push_back(input + " would be written to " + job.output + ", which is the input " + read->second +
                        " of another file");
    outputs.emplace(identity, input);
    jobs.push_back(job);
  }
  if (!clashes.empty()) {
    std::string text = clashes[0];
    for (size_t i = 1; i < clashes.size(); ++i) text += ";\n  " + clashes[i];
    if (clashes.size() > 1) text += "\n  (" + std::to_string(clashes.size()) + " clashes; nothing was written)";
    throw formats::UsageError(text);
  }
  return jobs;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  // Finds hard links too, which have different paths and so different identities. Where it fails,
  // as for a missing file, the paths decide.
  if (fs::equivalent(fs::path(a), fs::path(b), ec) && !ec) return true;
  return Identity(a) == Identity(b);
}

void CheckOutputsFree(const std::vector<ReduceJob>& jobs, bool force, const std::string& made_folder) {
  // A folder that is not there is found before anything is read, --force or
  // not (a batch's -o DIR is made once the checks have passed).
  for (const ReduceJob& job : jobs) {
    if (job.output == "-") continue;
    const fs::path folder = fs::path(job.output).parent_path();
    std::error_code ec;
    if (!folder.empty() && !fs::is_directory(folder, ec) &&
        (made_folder.empty() || FolderIdentity(folder.string()) != FolderIdentity(made_folder)))
      throw formats::OutputError(job.output, "cannot be written: its folder " + folder.string() +
                                                 (fs::exists(fs::symlink_status(folder, ec)) ? " is not a folder"
                                                                                          : " does not exist"));
  }
  if (force) return;
  // Every output in the way is named, not only the first.
  std::vector<std::string> taken;
  std::string first_name;
  for (const ReduceJob& job : jobs) {
    if (job.output == "-") continue;
    std::string why;
    if (job.input != "-" && SameFile(job.input, job.output)) {
      why = "is the input itself; reducing a picture in place needs --force (-f)";
    } else {
      std::error_code ec;
      // symlink_status: a link counts even when it leads nowhere, since the
      // output would be written where it leads.
      if (fs::exists(fs::symlink_status(fs::path(job.output), ec)))
        why = "exists; duviza replaces a file only with --force (-f)";
    }
    if (why.empty()) continue;
    if (taken.empty()) first_name = job.output;
    taken.push_back(taken.empty() ? why : job.output + ": " + why);
  }
  if (taken.empty()) return;
  std::string text = taken[0];
  for (size_t i = 1; i < taken.size(); ++i) text += "\n  " + taken[i];
  if (taken.size() > 1) text += "\n  (" + std::to_string(taken.size()) + " outputs in the way; nothing was written)";
  throw formats::OutputError(first_name, text);
}

void CheckOutputFree(const std::string& output, bool force) {
  if (force || output == "-") return;
  std::error_code ec;
  // symlink_status: a link counts even when it leads nowhere, since the
  // output would be written where it leads.
  if (fs::exists(fs::symlink_status(fs::path(output), ec)))
    throw formats::OutputError(output, "exists; duviza replaces a file only with --force (-f)");
}

int BatchExitCode(const std::vector<JobOutcome>& outcomes, bool interrupted) {
  if (interrupted) return formats::kExitCancelled;
  for (const JobOutcome& o : outcomes)
    if (o.ran && o.exit_code != formats::kExitOk) return o.exit_code;
  return formats::kExitOk;
}

}  // namespace tool
