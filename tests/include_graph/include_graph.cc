// Reads every #include "folder/..." of the source folders and compares the
// arrows with the layer table of ARCHITECTURE.md (its last column names, in
// backquotes, the folders a folder may include) and with each library's
// DEPENDS in its CMakeLists.txt (a library links exactly what it includes).
// Prints the graph it found; fails on an arrow the table does not allow and
// on a link the includes do not need or lack.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Folder → the folders its row allows, from rows like
// "| 3 | `render/` | ... | `config` `base`; FreeType |".
std::map<std::string, std::set<std::string>> ReadTable(const std::string& architecture) {
  std::map<std::string, std::set<std::string>> table;
  std::istringstream lines(architecture);
  const std::regex row(R"(^\|[^|]*\|\s*`([a-z-]+)/`\s*\|.*\|([^|]*)\|\s*$)");
  const std::regex name("`([a-z-]+)`");
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (!std::regex_match(line, match, row)) continue;
    std::set<std::string>& allowed = table[match[1]];
    const std::string uses = match[2];
    for (std::sregex_iterator it(uses.begin(), uses.end(), name), end; it != end; ++it)
      allowed.insert((*it)[1]);
  }
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: include_graph SOURCE_ROOT\n";
    return 2;
  }
  const fs::path root = argv[1];
  const auto table = ReadTable(Read(root / "ARCHITECTURE.md"));
  if (table.empty()) {
    std::cerr << "ARCHITECTURE.md has no layer table\n";
    return 2;
  }
  const std::regex include(R"(^\s*#\s*include\s*"([a-z-]+)/)");
  const std::regex depends(R"(telvane::([a-z_]+))");
  int faults = 0;
  for (const auto& [folder, allowed] : table) {
    const fs::path dir = root / folder;
    if (!fs::is_directory(dir)) continue;
    std::map<std::string, int> arrows;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".h" && extension != ".cc")) continue;
      ++files;
      std::istringstream lines(Read(entry.path()));
      std::string line;
      while (std::getline(lines, line)) {
        std::smatch match;
        if (!std::regex_search(line, match, include)) continue;
        const std::string to = match[1];
        if (!table.count(to)) continue;  // a path inside the folder, or a generated file
        if (to == folder) continue;
        ++arrows[to];
        if (!allowed.count(to)) {
          std::cerr << fs::relative(entry.path(), root).string() << ": includes " << to
                    << "/, which the table does not allow " << folder << "/\n";
          ++faults;
        }
      }
    }
    std::cout << folder << " ->";
    for (const auto& [to, count] : arrows) std::cout << ' ' << to << '(' << count << ')';
    std::cout << '\n';

    // Libraries link what they include, no more and no less.
    const fs::path cmake = dir / "CMakeLists.txt";
    // A folder whose classes have not arrived yet only holds its place.
    if (folder == "tools" || files == 0 || !fs::exists(cmake)) continue;
    const std::string text = Read(cmake);
    const size_t at = text.find("DEPENDS");
    std::set<std::string> linked;
    if (at != std::string::npos) {
      const std::string tail = text.substr(at, text.find(')', at) - at);
      for (std::sregex_iterator it(tail.begin(), tail.end(), depends), end; it != end; ++it)
        linked.insert((*it)[1]);
    }
    for (const auto& [to, count] : arrows) {
      if (!linked.count(to)) {
        std::cerr << folder << "/CMakeLists.txt: includes " << to << "/ but does not link it\n";
        ++faults;
      }
    }
    for (const std::string& to : linked) {
      if (!arrows.count(to)) {
        std::cerr << folder << "/CMakeLists.txt: links " << to << " but includes nothing of it\n";
        ++faults;
      }
    }
  }
  if (faults > 0) std::cerr << faults << " arrows outside the layer table\n";
  return faults == 0 ? 0 : 1;
}
