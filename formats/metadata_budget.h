// How much of what a picture carries beside its pixels a reader keeps.  A
// profile is a few kilobytes, EXIF some tens, a text a line; a file whose
// metadata runs to hundreds of megabytes (a zTXt that inflates a
// thousandfold, a profile that claims 2 GB) is hostile or broken.  Each
// piece is kept while the picture's running total stays within the budget;
// one beyond it is dropped and named in the picture's notes, so that the
// user is told and the memory stays bounded.
#ifndef FORMATS_METADATA_BUDGET_H
#define FORMATS_METADATA_BUDGET_H

#include <stddef.h>

#include <string>
#include <vector>

namespace formats {

// The most a picture's metadata may hold in all.
constexpr size_t kMaxMetadataBytes = 16u << 20;

class MetadataBudget {
 public:
  explicit MetadataBudget(std::vector<std::string>* notes, size_t limit = kMaxMetadataBytes)
      : notes_(notes), left_(limit) {}
  // True when `bytes` more fit (and takes them); otherwise adds a note that
  // `what` was dropped and answers false.
  bool Take(size_t bytes, const std::string& what) {
    if (bytes <= left_) {
      left_ -= bytes;
      return true;
    }
    if (notes_ != nullptr)
      notes_->push_back(what + " (" + std::to_string(bytes) + " bytes) was dropped: more metadata than the " +
                        std::to_string(kMaxMetadataBytes >> 20) + " MiB a picture may carry");
    return false;
  }

 private:
  std::vector<std::string>* notes_;
  size_t left_;
};

}  // namespace formats

#endif  // FORMATS_METADATA_BUDGET_H
