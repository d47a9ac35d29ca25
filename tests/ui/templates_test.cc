// What ZaDIR32E.dll carries, read back from the loaded module: the three
// dialog templates item for item, and the export and import tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/ui/ui_harness.h"

namespace {

// One control as the module stores it and as the test expects it. The equality below covers all
// fields, so one EXPECT_EQ compares a whole control.
struct Item {
  std::string window_class;  // upper case; predefined classes by their name
  int id;
  std::string text;
  DWORD style;
  short x, y, cx, cy;
  // The expected tables leave this and `extra` out, so the zero defaults are themselves
  // expectations: a control with an extended style or creation data fails the comparison.
  DWORD ex_style = 0;
  WORD extra = 0;  // bytes of creation data
  bool operator==(const Item& o) const {
    return window_class == o.window_class && id == o.id && text == o.text && style == o.style &&
           x == o.x && y == o.y && cx == o.cx && cy == o.cy && ex_style == o.ex_style &&
           extra == o.extra;
  }
};

// gtest finds this operator when an EXPECT_EQ on two items fails, and prints the fields instead of
// raw bytes.
std::ostream& operator<<(std::ostream& out, const Item& i) {
  char style[16];
  std::snprintf(style, sizeof style, "0x%08lX", static_cast<unsigned long>(i.style));
  return out << "{" << i.window_class << " " << i.id << " \"" << i.text << "\" " << style << " "
             << i.x << "," << i.y << "," << i.cx << "," << i.cy << " ex " << i.ex_style
             << " extra " << i.extra << "}";
}

struct Template {
  DWORD style;
  DWORD ex_style;
  short x, y, cx, cy;
  std::string menu, window_class, caption;  // empty: none
  // Only whether DS_SETFONT is set; the size and face are read past, not kept.
  bool font;
  std::vector<Item> items;
};

// Reads the sz_Or_Ord fields of a dialog template.
class Reader {
 public:
  // Borrows the bytes: the resource has to stay loaded while the reader is in use.
  explicit Reader(const uint8_t* p) : p_(p) {}
  WORD Word() {
    WORD w;
    // Copied rather than read through a WORD pointer, so the position needs no particular
    // alignment.
    std::memcpy(&w, p_, 2);
    p_ += 2;
    return w;
  }
  DWORD Dword() { return Word() | static_cast<DWORD>(Word()) << 16; }
  // Positions and sizes are signed: a stored 0xFFFF comes back as -1.
  short Short() { return static_cast<short>(Word()); }
  std::string String() {
    std::string s;
    // Keeps the low byte of each UTF-16 unit, which is enough for the ASCII texts expected here.
    // The last Word() also consumes the terminating zero, leaving the reader on the next field.
    for (WORD c = Word(); c != 0; c = Word()) s += static_cast<char>(c);
    return s;
  }
  // A name or an ordinal; ordinals come back as "#n".
  std::string NameOrOrdinal() {
    // Looked at without moving on, because for a string this word is already its first character
    // and String() must read it again.
    WORD first;
    std::memcpy(&first, p_, 2);
    if (first == 0) {
      p_ += 2;
      return std::string();
    }
    // 0xFFFF announces an ordinal in the next word: FFFF 0082 becomes "#130", which ClassName
    // turns into "STATIC".
    if (first == 0xFFFF) {
      p_ += 2;
      return "#" + std::to_string(Word());
    }
    return String();
  }
  // Rounds the position up to a multiple of four, counted from the start of the template.
  void AlignDword(const uint8_t* base) {
    while ((p_ - base) % 4 != 0) ++p_;
  }
  const uint8_t* at() const { return p_; }
  void Skip(size_t n) { p_ += n; }

 private:
  const uint8_t* p_;
};

// Takes what NameOrOrdinal gave. The three ordinals become the names used in the expected tables;
// other names are put in upper case so that the case they are stored in does not matter.
std::string ClassName(std::string name) {
  if (name == "#128") return "BUTTON";
  if (name == "#129") return "EDIT";
  if (name == "#130") return "STATIC";
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return name;
}

// Walks the template front to back; since names and texts vary in length, each field is found only
// by reading all those before it. False when the resource is not found or does not load. Items are
// appended, so `t` must come in with none.
bool ReadTemplate(HMODULE module, const char* name, Template* t) {
  HRSRC resource = FindResourceA(module, name, RT_DIALOG);
  if (resource == nullptr) return false;
  // The memory belongs to the module, so nothing is freed here.
  const uint8_t* base = static_cast<const uint8_t*>(LockResource(LoadResource(module, resource)));
  if (base == nullptr) return false;
  Reader r(base);
  t->style = r.Dword();
  t->ex_style = r.Dword();
  const WORD count = r.Word();
  t->x = r.Short();
  t->y = r.Short();
  t->cx = r.Short();
  t->cy = r.Short();
  t->menu = r.NameOrOrdinal();
  t->window_class = r.NameOrOrdinal();
  t->caption = r.String();
  t->font = (t->style & DS_SETFONT) != 0;
  // The point size and face name are present only with DS_SETFONT. They must be read past then, or
  // the first item would be read from the wrong place.
  if (t->font) {
    r.Word();
    r.String();
  }
  for (WORD i = 0; i < count; ++i) {
    // Each item starts on a DWORD boundary. In ZeDadavaProcess the header takes 18 bytes, the
    // empty menu and class 2 each and the caption 60, so the first item is at 84 rather than 82.
    r.AlignDword(base);
    Item item;
    item.style = r.Dword();
    item.ex_style = r.Dword();
    item.x = r.Short();
    item.y = r.Short();
    item.cx = r.Short();
    item.cy = r.Short();
    item.id = r.Word();
    item.window_class = ClassName(r.NameOrOrdinal());
    item.text = r.NameOrOrdinal();
    item.extra = r.Word();
    r.Skip(item.extra);
    t->items.push_back(item);
  }
  return true;
}

// The eight controls both progress templates begin with, in stored order. An id of -1 reads back
// as 65535, because Word() is unsigned.
std::vector<Item> ProgressItems() {
  return {
      {"STATIC", 100, "", 0x50020007, 7, 5, 139, 9},
      {"STATIC", 65535, "The processes status .....", 0x50020000, 13, 31, 85, 8},
      {"STATIC", 65535, "0", 0x50020000, 6, 18, 15, 8},
      {"STATIC", 65535, "25", 0x50020001, 37, 18, 15, 8},
      {"STATIC", 65535, "50", 0x50020001, 68, 18, 15, 8},
      {"STATIC", 65535, "75", 0x50020001, 99, 18, 16, 8},
      {"STATIC", 65535, "100", 0x50020002, 131, 18, 16, 8},
      {"STATIC", 101, "0%", 0x50020000, 119, 31, 25, 8},
  };
}

TEST(Resources, DialogTemplatesItemForItem) {
  std::vector<Item> cancel_items = ProgressItems();
  cancel_items.push_back({"BUTTON", 200, "Dummy", 0x50010002, 0, 0, 0, 0});
  cancel_items.push_back({"BUTTON", 2, "Cancel", 0x50010000, 60, 44, 33, 15});
  struct Case {
    const char* name;       // as the code asks for it
    const char* stored_as;  // as it is stored
    Template expected;
  };
  const Case kCases[] = {
      {"ZeDadavaProcess", "ZEDADAVAPROCESS",
       {0x10C00080, 0, 15, 15, 153, 46, "", "", "Decrease Colors Processing...", false,
        ProgressItems()}},
      {"ZeDadavaCancel", "ZEDADAVACANCEL",
       {0x10C00080, 0, 15, 15, 153, 65, "", "", "Decrease Colors Processing...", false,
        cancel_items}},
      {"ErrorMsg", "ERRORMSG",
       {0x80C80080, 0, 51, 48, 176, 115, "", "", "Error Description of DUVIZA32.DLL", false,
        {
            {"STATIC", 65535, "Error Number(Hex):", 0x50020000, 11, 10, 70, 8},
            {"STATIC", 200, "", 0x50020000, 95, 10, 55, 8},
            {"STATIC", 65535, "Description:", 0x50020000, 10, 25, 50, 8},
            {"STATIC", 201, "", 0x50020000, 10, 40, 160, 50},
            {"BUTTON", 1, "OK", 0x50010001, 58, 95, 60, 14},
        }}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Resource lookup by name ignores case, so both spellings have to lead to the same template.
    for (const char* name : {c.name, c.stored_as}) {
      // A fresh one for each read, since ReadTemplate appends its items.
      Template t;
      ASSERT_TRUE(ReadTemplate(ui_test::Library(), name, &t)) << "no template " << name;
      char style[16];
      std::snprintf(style, sizeof style, "0x%08lX", static_cast<unsigned long>(t.style));
      EXPECT_EQ(t.style, c.expected.style) << style;
      // The extended style, menu, class and font are held to fixed values for every case; the
      // table's entries for them are not consulted.
      EXPECT_EQ(t.ex_style, 0u);
      EXPECT_EQ(t.x, c.expected.x);
      EXPECT_EQ(t.y, c.expected.y);
      EXPECT_EQ(t.cx, c.expected.cx);
      EXPECT_EQ(t.cy, c.expected.cy);
      EXPECT_EQ(t.menu, "") << "no menu";
      EXPECT_EQ(t.window_class, "") << "no window class";
      EXPECT_FALSE(t.font) << "no font: the system font";
      EXPECT_EQ(t.caption, c.expected.caption);
      // Has to stop the test on a mismatch, as the loop below indexes both lists with one count.
      ASSERT_EQ(t.items.size(), c.expected.items.size());
      for (size_t i = 0; i < t.items.size(); ++i)
        EXPECT_EQ(t.items[i], c.expected.items[i]) << "item " << i + 1;
    }
  }
}

// The PE tables of the loaded module.
const IMAGE_NT_HEADERS* Headers(HMODULE module) {
  // The handle of a module mapped as an image is its load address, where the DOS header lies.
  const auto* base = reinterpret_cast<const uint8_t*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  return reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
}

// Turns an address relative to the load base, as the PE tables hold them, into a pointer.
template <typename T>
const T* At(HMODULE module, DWORD rva) {
  return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(module) + rva);
}

TEST(Resources, EveryExportByOrdinalAndPlainName) {
  struct Case {
    WORD ordinal;
    const char* name;
  };
  const Case kCases[] = {
      {1, "ReductionDlgProcDLL"}, {2, "ZeDadava256"},         {3, "ZeDadava256_CB"},
      {4, "ZeDadavaDIB"},         {5, "ZeDadavaDIB_CB"},      {6, "ZeDadavaDispError"},
      {7, "ZeDadavaFreePalette"}, {8, "ZeDadavaFreePalette_CB"}, {9, "ZeDadavaOptimalPalette_CB"},
      {10, "ZeDadavaFreePaletteDiffuse_CB"},
      {11, "ZeDadavaBuffer_CB"},  {12, "ZeDadavaBufferFreePalette_CB"},
      {13, "ZeDadavaBufferOptimalPalette_CB"}, {14, "ZeDadavaBufferFreePaletteDiffuse_CB"},
      {15, "ZeDadavaFreePaletteDither_CB"}, {16, "ZeDadavaBufferFreePaletteDither_CB"},
      {17, "ZeDadavaBuffer256_CB"},
  };
  // 17, taken from the table, so a new row raises the counts expected below as well.
  const DWORD exported = sizeof kCases / sizeof kCases[0];
  HMODULE module = ui_test::Library();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FARPROC by_ordinal = GetProcAddress(module, MAKEINTRESOURCEA(c.ordinal));
    ASSERT_NE(by_ordinal, nullptr);
    // The same address both ways ties the name to its ordinal.
    EXPECT_EQ(GetProcAddress(module, c.name), by_ordinal);
  }
  const IMAGE_DATA_DIRECTORY& dir =
      Headers(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  const auto* exports = At<IMAGE_EXPORT_DIRECTORY>(module, dir.VirtualAddress);
  EXPECT_STREQ(At<char>(module, exports->Name), "ZaDIR32E.dll");
  EXPECT_EQ(exports->Base, 1u);
  // This counts ordinals from Base up, so with a base of 1 none lies above 17.
  EXPECT_EQ(exports->NumberOfFunctions, exported);
  EXPECT_EQ(exports->NumberOfNames, exported);
  // An array of relative addresses: each entry needs At once more to reach its text.
  const DWORD* names = At<DWORD>(module, exports->AddressOfNames);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i)
    EXPECT_EQ(std::strchr(At<char>(module, names[i]), '@'), nullptr) << "no stdcall decoration";
}

TEST(Resources, ImportsOnlySystemLibrariesAndTheEngineByOrdinal) {
  HMODULE module = ui_test::Library();
  const IMAGE_DATA_DIRECTORY& dir =
      Headers(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // In upper case, to match the names as converted below.
  const std::set<std::string> allowed = {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL", "MSVCRT.DLL",
                                         "TOVA32.DLL"};
  std::set<WORD> engine_ordinals;
  // A descriptor with a zero Name ends the table.
  for (const auto* d = At<IMAGE_IMPORT_DESCRIPTOR>(module, dir.VirtualAddress); d->Name != 0; ++d) {
    std::string name = At<char>(module, d->Name);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    EXPECT_EQ(allowed.count(name), 1u) << name;
    if (name != "TOVA32.DLL") continue;
    // The loader overwrites the FirstThunk table with addresses; this one still holds the
    // ordinals.
    for (const auto* thunk = At<IMAGE_THUNK_DATA>(module, d->OriginalFirstThunk);
         thunk->u1.AddressOfData != 0; ++thunk) {
      ASSERT_TRUE(IMAGE_SNAP_BY_ORDINAL(thunk->u1.Ordinal)) << "the engine is imported by ordinal";
      engine_ordinals.insert(static_cast<WORD>(IMAGE_ORDINAL(thunk->u1.Ordinal)));
    }
  }
  for (WORD ordinal : engine_ordinals) {
    EXPECT_GE(ordinal, 16);
    EXPECT_LE(ordinal, 19);
  }
  // Without this the range check would pass on an empty set, as when the engine is not imported at
  // all.
  EXPECT_FALSE(engine_ordinals.empty());
}

}  // namespace
