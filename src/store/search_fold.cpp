// search_contains: the short search's SQL function. The trigram tokenizer itself is asked how
// each letter folds, so one and two characters match exactly what three would.
#include "store/search_fold.hpp"

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/ascii.hpp"
#include "common/free_with.hpp"
#include "common/utf8.hpp"

namespace lumora::store {
namespace {

constexpr char32_t kBmpEnd = 0x10000;
constexpr const char* kFunctionName = "search_contains";
constexpr const char* kTokenizerName = "trigram";

// The FTS5 interface of db, or null when FTS5 is not compiled in.
fts5_api* find_fts5_api(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &raw, nullptr);
  CUnique<sqlite3_stmt, sqlite3_finalize> stmt(raw);
  if (rc != SQLITE_OK || !stmt) return nullptr;
  sqlite3_bind_pointer(stmt.get(), 1, &api, "fts5_api_ptr", nullptr);
  sqlite3_step(stmt.get());
  return api;
}

// The search text of one statement, folded once, when the first name long enough to hold it
// comes: SQLite keeps it with the bound value.
struct FoldedText {
  std::string raw;
  size_t letters = 0;
  bool is_folded = false;
  std::string folded;
};

void destroy_folded_text(void* text) {
  delete static_cast<FoldedText*>(text);
}

// The first code point of the first token the tokenizer hands back.
struct FirstToken {
  bool seen = false;
  char32_t code = 0;
};

int take_first_token(void* context, int, const char* token, int size, int, int) {
  auto* first = static_cast<FirstToken*>(context);
  if (!first->seen && size > 0 &&
      common::decode_code_point(std::string_view(token, static_cast<size_t>(size)), 0,
                                &first->code) > 0)
    first->seen = true;
  return SQLITE_OK;
}

// The folding of one connection: the tokenizer, created on first need, and what it answered.
// Used only on the connection's own thread, under its lock.
class SearchFolder {
 public:
  explicit SearchFolder(fts5_api* api) : api_(api) {}
  SearchFolder(const SearchFolder&) = delete;
  SearchFolder& operator=(const SearchFolder&) = delete;
  ~SearchFolder() {
    if (tokenizer_) module_.xDelete(tokenizer_);
  }

  // True when the folded text is in name once it is folded; false with *failed set when the
  // tokenizer cannot be reached.
  bool contains(std::string_view name, FoldedText& text, bool* failed) {
    // A letter folds to one letter: a name of fewer letters than the text cannot hold it, and is
    // passed over without folding (a long text would otherwise cost every row its length).
    if (letters(name) < text.letters) return false;
    if (!text.is_folded) {
      if (!fold(text.raw, text.folded)) {
        *failed = true;
        return false;
      }
      text.is_folded = true;
      text.raw = std::string();
    }
    if (!fold(name, folded_name_)) {
      *failed = true;
      return false;
    }
    return folded_name_.find(text.folded) != std::string::npos;
  }

  // text folded code point by code point into out; bytes that are not UTF-8 stay as they are.
  bool fold(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size();) {
      auto byte = static_cast<unsigned char>(text[i]);
      if (byte < 0x80) {
        out += ascii_lower(static_cast<char>(byte));  // what the tokenizer does below 128
        ++i;
        continue;
      }
      char32_t code = 0;
      size_t length = common::decode_code_point(text, i, &code);
      if (length == 0) {
        out += text[i++];
        continue;
      }
      char32_t folded = 0;
      if (!fold_code_point(code, folded)) return false;
      common::append_code_point(out, folded);
      i += length;
    }
    return true;
  }

  // The units fold() maps one to one: code points, and bytes that are not UTF-8.
  static size_t letters(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++count) {
      char32_t code = 0;
      const size_t length = static_cast<unsigned char>(text[i]) < 0x80
                                ? 1
                                : common::decode_code_point(text, i, &code);
      i += length == 0 ? 1 : length;
    }
    return count;
  }

 private:
  bool fold_code_point(char32_t code, char32_t& folded) {
    if (code < kBmpEnd) {
      if (bmp_.empty()) bmp_.assign(kBmpEnd, 0);
      if (bmp_[code] == 0) {
        char32_t asked = 0;
        if (!ask_tokenizer(code, asked)) return false;
        bmp_[code] = asked;
      }
      folded = bmp_[code];
      return true;
    }
    auto known = astral_.find(code);
    if (known == astral_.end()) {
      char32_t asked = 0;
      if (!ask_tokenizer(code, asked)) return false;
      known = astral_.emplace(code, asked).first;
    }
    folded = known->second;
    return true;
  }

  // How the tokenizer folds code: the first letter of the one trigram of code and two blanks.
  bool ask_tokenizer(char32_t code, char32_t& folded) {
    if (!tokenizer_) {
      if (unavailable_) return false;
      void* context = nullptr;
      if (!api_ || api_->xFindTokenizer(api_, kTokenizerName, &context, &module_) != SQLITE_OK ||
          module_.xCreate(context, nullptr, 0, &tokenizer_) != SQLITE_OK) {
        tokenizer_ = nullptr;
        unavailable_ = true;
        return false;
      }
    }
    std::string probe;
    common::append_code_point(probe, code);
    probe += "  ";
    FirstToken first;
    module_.xTokenize(tokenizer_, &first, FTS5_TOKENIZE_DOCUMENT, probe.data(),
                      static_cast<int>(probe.size()), take_first_token);
    folded = first.seen && first.code != 0 ? first.code : code;
    return true;
  }

  fts5_api* api_;  // null without FTS5; lives as long as the connection
  fts5_tokenizer module_{};
  Fts5Tokenizer* tokenizer_ = nullptr;
  bool unavailable_ = false;
  std::vector<char32_t> bmp_;  // 0: not asked yet (no letter folds to NUL)
  std::unordered_map<char32_t, char32_t> astral_;
  std::string folded_name_;
};

std::string_view text_of(sqlite3_value* value) {
  const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
  int size = sqlite3_value_bytes(value);
  return data ? std::string_view(data, static_cast<size_t>(size)) : std::string_view();
}

void search_contains(sqlite3_context* context, int, sqlite3_value** args) {
  if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  auto* folder = static_cast<SearchFolder*>(sqlite3_user_data(context));
  // The search text is a bound value, the same for every row: folded for the first row only.
  auto* text = static_cast<FoldedText*>(sqlite3_get_auxdata(context, 1));
  std::unique_ptr<FoldedText> made;
  if (!text) {
    made = std::make_unique<FoldedText>();
    made->raw = text_of(args[1]);
    made->letters = SearchFolder::letters(made->raw);
    text = made.get();
  }
  std::string_view name = text_of(args[0]);
  bool failed = false;
  bool found = folder->contains(name, *text, &failed);
  // SQLite owns it from here; it keeps it for the next row only when the text is a constant.
  if (made) sqlite3_set_auxdata(context, 1, made.release(), destroy_folded_text);
  if (failed) {
    sqlite3_result_error(context, "the trigram tokenizer is not available", -1);
    return;
  }
  sqlite3_result_int(context, found ? 1 : 0);
}

void destroy_folder(void* folder) {
  delete static_cast<SearchFolder*>(folder);
}

}  // namespace

Status register_search_functions(sqlite3* db) {
  // Asked now, before any statement runs: a pure function call reads nothing from the file.
  auto folder = std::make_unique<SearchFolder>(find_fts5_api(db));
  // SQLite owns the folder from here, and destroys it also when the registration fails.
  int rc = sqlite3_create_function_v2(
      db, kFunctionName, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY,
      folder.release(), search_contains, nullptr, nullptr, destroy_folder);
  if (rc != SQLITE_OK) return Err(sqlite3_errmsg(db));
  return Ok();
}

}  // namespace lumora::store
