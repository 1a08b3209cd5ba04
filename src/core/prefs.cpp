#include "core/prefs.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "core/prefs_io.h"
#include "core/thread_name.h"
#include "core/utf8.h"
#include "core/whitespace.h"

namespace quor::prefs {

namespace {

namespace fs = std::filesystem;

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// The key a line holds under parse()'s rules; nullopt for a line without "=".
std::optional<std::string> key_of(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return std::string(whitespace::trim(line.substr(0, eq)));
}

struct Loaded {
  io::ReadStatus status = io::ReadStatus::Missing;
  Document doc;
};

Loaded load(const fs::path& path) {
  io::FileRead r = io::read_regular_file(path);
  if (r.status != io::ReadStatus::Ok) return {r.status, {}};
  if (!utf8::is_valid(r.bytes)) return {io::ReadStatus::Unreadable, {}};
  return {io::ReadStatus::Ok, Document(r.bytes)};
}

// Only a file that is there and was read, or no file at all, may be written: anything else
// would be lost for the sake of the one key being stored.
bool writable(io::ReadStatus s) { return s == io::ReadStatus::Ok || s == io::ReadStatus::Missing; }

struct Edit {
  std::string key, value;
};

// The one store of the process. The mutex guards everything; disk work of the writer runs
// outside it, so a slow disk never holds up a reader.
class Store {
 public:
  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  ~Store() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    work_cv_.notify_all();
    if (writer_.joinable()) writer_.join();
  }

  Map read_all() {
    std::unique_lock lock(mu_);
    refresh(lock);
    return memory_.entries();
  }

  std::optional<std::string> get(std::string_view key) {
    std::unique_lock lock(mu_);
    refresh(lock);
    const Map& m = memory_.entries();
    auto it = m.find(std::string(key));
    if (it == m.end()) return std::nullopt;
    return it->second;
  }

  void set(std::string_view key, std::string_view value) {
    if (!storable(key, value)) return;
    std::unique_lock lock(mu_);
    refresh(lock);
    if (!path_ || !writable(status_)) return;
    if (!memory_.set(key, value)) return;  // already stored: nothing to write
    unsaved_.push_back(Edit{std::string(key), std::string(value)});
    if (!writer_.joinable()) writer_ = std::thread([this] { writer_loop(); });
    work_cv_.notify_one();
  }

  bool flush(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    return wait_idle(lock, timeout);
  }

  void write_all(const Map& entries) {
    std::unique_lock lock(mu_);
    refresh(lock);
    wait_idle(lock, kSwitchWait);
    if (!path_ || !writable(status_)) return;
    io::replace_file(*path_, serialize(entries));
    valid_ = false;
  }

  void migrate() {
    std::unique_lock lock(mu_);
    refresh(lock);
    wait_idle(lock, kSwitchWait);
    if (!path_ || !writable(status_)) return;  // nowhere to write, or a file not to touch
    Document doc = memory_;
    bool changed = false;
    for (auto [legacy, current] : {std::pair{"layout", "diff.layout"}, std::pair{"mode", "diff.mode"}}) {
      if (!doc.entries().contains(legacy)) continue;
      changed = true;
      if (doc.entries().contains(current)) doc.erase(legacy);
      else doc.rename_key(legacy, current);
    }
    valid_ = false;

    const fs::path legacy_file = path_->parent_path() / "git.prefs";
    io::FileRead legacy = io::read_regular_file(legacy_file);
    if (legacy.status == io::ReadStatus::Ok && utf8::is_valid(legacy.bytes)) {
      static constexpr std::pair<std::string_view, std::string_view> kRenames[] = {
          {"tree_mode", "status.tree_mode"},
          {"commit_diff_mode", "commit.diff_mode"},
          {"commit_diff_layout", "commit.diff_layout"},
          {"commit_files_tree_mode", "commit.files_tree_mode"},
      };
      for (const auto& [k, v] : parse(legacy.bytes))
        for (const auto& [old_key, new_key] : kRenames)
          if (k == old_key && !doc.entries().contains(std::string(new_key))) changed |= doc.set(new_key, v);
      // The legacy file goes only once its content is safely in the current one.
      if (!changed || io::replace_file(*path_, doc.text())) io::remove_file(legacy_file);
      return;
    }
    if (changed) io::replace_file(*path_, doc.text());
  }

  bool take_too_large_warning() {
    std::unique_lock lock(mu_);
    refresh(lock);
    return std::exchange(too_large_warning_, false);
  }

 private:
  // How long a change of HOME (tests only) waits for the old file's writes.
  static constexpr std::chrono::milliseconds kSwitchWait = std::chrono::seconds(10);

  bool wait_idle(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout) {
    return idle_cv_.wait_for(lock, timeout, [&] { return unsaved_.empty() && !writing_; });
  }

  // Makes memory_ the file at $HOME as it is now, with the edits not yet stored on top. The
  // file is read again only when its stamp changed.
  void refresh(std::unique_lock<std::mutex>& lock) {
    const char* h = std::getenv("HOME");
    std::optional<std::string> home = h ? std::optional<std::string>(h) : std::nullopt;
    if (!located_ || home != home_) {
      // What is unsaved belongs to the old file.
      wait_idle(lock, kSwitchWait);
      unsaved_.clear();
      home_ = std::move(home);
      path_ = prefs_path();
      located_ = true;
      valid_ = false;
    }
    if (!path_) {
      memory_ = Document();
      status_ = io::ReadStatus::Missing;
      valid_ = true;
      return;
    }
    std::optional<io::Stamp> now = io::stamp_of(*path_);
    if (valid_ && now == stamp_) return;
    Loaded l = load(*path_);
    if (l.status == io::ReadStatus::TooLarge) too_large_warning_ = true;
    status_ = l.status;
    memory_ = std::move(l.doc);
    for (const Edit& e : unsaved_) memory_.set(e.key, e.value);
    stamp_ = now;
    valid_ = true;
  }

  struct Stored {
    bool written = false;
    Document doc;
    std::optional<io::Stamp> stamp;
  };

  // Reads the file as it is now, so that keys changed from outside since it was last read are
  // kept, and stores the edits on top.
  static Stored store(const fs::path& path, const std::vector<Edit>& edits) {
    Loaded l = load(path);
    if (!writable(l.status)) return {};
    bool changed = false;
    for (const Edit& e : edits) changed |= l.doc.set(e.key, e.value);
    if (!changed || !io::replace_file(path, l.doc.text())) return {};
    return Stored{true, std::move(l.doc), io::stamp_of(path)};
  }

  void writer_loop() {
    set_current_thread_name("quor-prefs-writer");
    std::unique_lock lock(mu_);
    for (;;) {
      work_cv_.wait(lock, [&] { return stop_ || !unsaved_.empty(); });
      if (unsaved_.empty()) return;  // stopping, and everything is stored
      const std::vector<Edit> batch = unsaved_;
      const fs::path path = *path_;
      writing_ = true;
      lock.unlock();
      Stored out = store(path, batch);
      lock.lock();
      unsaved_.erase(unsaved_.begin(), unsaved_.begin() + static_cast<std::ptrdiff_t>(batch.size()));
      writing_ = false;
      if (out.written && path_ == path) {
        // What is on disk now, and what was set while it was written.
        memory_ = std::move(out.doc);
        for (const Edit& e : unsaved_) memory_.set(e.key, e.value);
        stamp_ = out.stamp;
        status_ = io::ReadStatus::Ok;
        valid_ = true;
      }
      idle_cv_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable work_cv_, idle_cv_;
  bool located_ = false;
  std::optional<std::string> home_;  // $HOME when path_ was worked out
  std::optional<fs::path> path_;
  bool valid_ = false;  // memory_ is the file as of stamp_, plus unsaved_
  std::optional<io::Stamp> stamp_;
  io::ReadStatus status_ = io::ReadStatus::Missing;
  Document memory_;
  std::vector<Edit> unsaved_;  // set but not yet stored, oldest first
  bool writing_ = false;
  bool too_large_warning_ = false;
  bool stop_ = false;
  std::thread writer_;
};

Store& store() {
  static Store s;
  return s;
}

}  // namespace

std::optional<fs::path> prefs_path() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  fs::path h(home);
  std::error_code ec;
  // A relative HOME would scatter files relative to the current directory, and a HOME that
  // does not exist should not be conjured up by a program that only wants to store a toggle.
  if (!h.is_absolute() || !fs::is_directory(h, ec)) return std::nullopt;
  fs::path dir = h / ".config" / "quor";
  fs::create_directories(dir, ec);  // 0777 before the umask
  if (ec || !fs::is_directory(dir, ec)) return std::nullopt;
  return dir / "prefs";
}

std::optional<fs::path> history_cache_dir() {
  std::error_code ec;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) {
    const fs::path dir(xdg);
    if (dir.is_absolute()) return dir / "quor" / "history";
  }
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  const fs::path h(home);
  if (!h.is_absolute() || !fs::is_directory(h, ec)) return std::nullopt;
  return h / ".cache" / "quor" / "history";
}

Map parse(std::string_view text) {
  Map out;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    out.insert_or_assign(std::string(whitespace::trim(line.substr(0, eq))),
                         std::string(whitespace::trim(line.substr(eq + 1))));
  }
  return out;
}

bool storable(std::string_view key, std::string_view value) {
  return key.find('=') == std::string_view::npos && !has_line_break(key) && !has_line_break(value) &&
         utf8::is_valid(key) && utf8::is_valid(value);
}

std::string serialize(const Map& entries) {
  std::string out;
  for (const auto& [k, v] : entries) {
    if (!storable(k, v)) continue;
    out.append(k).append("=").append(v).append("\n");
  }
  return out;
}

Document::Document(std::string_view text) : entries_(parse(text)) {
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    Line line{std::string(text.substr(0, nl)), nl != std::string_view::npos, std::nullopt};
    line.key = key_of(line.text);
    lines_.push_back(std::move(line));
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
  }
}

std::size_t Document::find_last(std::string_view key) const {
  for (std::size_t i = lines_.size(); i-- > 0;)
    if (lines_[i].key == key) return i;
  return std::string::npos;
}

bool Document::set(std::string_view key, std::string_view value) {
  if (!storable(key, value)) return false;
  const std::string k(whitespace::trim(key));
  const std::string v(whitespace::trim(value));
  auto it = entries_.find(k);
  if (it != entries_.end() && it->second == v) return false;
  std::string text = k + "=" + v;
  if (std::size_t at = find_last(k); at != std::string::npos) {
    Line& line = lines_[at];
    if (!line.text.empty() && line.text.back() == '\r') text += '\r';
    line.text = std::move(text);
  } else {
    // A new line ends as the lines before it do.
    bool crlf = false;
    for (std::size_t i = lines_.size(); i-- > 0;) {
      if (!lines_[i].newline) continue;
      crlf = !lines_[i].text.empty() && lines_[i].text.back() == '\r';
      break;
    }
    if (!lines_.empty()) lines_.back().newline = true;
    if (crlf) text += '\r';
    lines_.push_back(Line{std::move(text), true, k});
  }
  entries_.insert_or_assign(k, v);
  return true;
}

bool Document::erase(std::string_view key) {
  const std::size_t before = lines_.size();
  std::erase_if(lines_, [&](const Line& l) { return l.key == key; });
  entries_.erase(std::string(key));
  return lines_.size() != before;
}

bool Document::rename_key(std::string_view from, std::string_view to) {
  const std::size_t at = find_last(from);
  if (at == std::string::npos) return false;
  const std::string value = entries_.at(std::string(from));
  std::vector<Line> kept;
  kept.reserve(lines_.size());
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    if (i == at) {
      const bool cr = !line.text.empty() && line.text.back() == '\r';
      line.text = std::string(to) + "=" + value + (cr ? "\r" : "");
      line.key = std::string(to);
    } else if (line.key == from || line.key == to) {
      continue;
    }
    kept.push_back(std::move(line));
  }
  lines_ = std::move(kept);
  entries_.erase(std::string(from));
  entries_.insert_or_assign(std::string(to), value);
  return true;
}

std::string Document::text() const {
  std::string out;
  for (const Line& l : lines_) {
    out += l.text;
    if (l.newline) out += '\n';
  }
  return out;
}

Map read_all() { return store().read_all(); }

void write_all(const Map& entries) { store().write_all(entries); }

std::optional<std::string> get(std::string_view key) { return store().get(key); }

bool get_bool(std::string_view key) { return get(key) == "true"; }

void set(std::string_view key, std::string_view value) { store().set(key, value); }

bool flush(std::chrono::milliseconds timeout) { return store().flush(timeout); }

void migrate_legacy_prefs() { store().migrate(); }

bool take_too_large_warning() { return store().take_too_large_warning(); }

}  // namespace quor::prefs
