// Small battle maps drawn as text for the strategy tests. A map is rows of blank-separated cells;
// a cell is its ground height followed by marks: W wall, A no aim point (flag 4), N no walkers
// (flag 8), Z the zone bit of side 2 (0x02), +k extra cost k, Ok obstacle height k. Expected
// results are drawn the same way: a number per cell, '.' for a cell never reached, 'x' for one
// the search met but could not enter (reached, back direction 0).
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "strategy/fields/field_manager.h"

namespace kve::testing {

struct TextMap {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<FieldCell> cells;
};

inline std::vector<std::vector<std::string>> MapTokens(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> row;
    std::string word;
    while (words >> word) row.push_back(word);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

inline FieldCell ParseCell(const std::string& token) {
  FieldCell cell;
  std::size_t used = 0;
  cell.ground = std::stoi(token, &used);
  for (std::size_t i = used; i < token.size(); ++i) {
    switch (token[i]) {
      case 'W':
        cell.flags |= kCellWall;
        break;
      case 'A':
        cell.flags |= kCellNoAim;
        break;
      case 'N':
        cell.flags |= kCellNoWalk;
        break;
      case 'Z':
        cell.zone |= 0x02;
        break;
      case '+':
        cell.extra_cost = token[++i] - '0';
        break;
      case 'O':
        cell.zone |= static_cast<std::uint32_t>(token[++i] - '0') << 28;
        break;
    }
  }
  return cell;
}

inline TextMap ParseMap(const std::string& text) {
  TextMap map;
  const auto rows = MapTokens(text);
  map.height = static_cast<std::int32_t>(rows.size());
  map.width = static_cast<std::int32_t>(rows.front().size());
  for (const auto& row : rows) {
    for (const std::string& token : row) map.cells.push_back(ParseCell(token));
  }
  return map;
}

// The move costs of a unit's field drawn as text, one row a line.
inline std::string DrawCosts(const DCTELgclFldMngr& manager, std::uint32_t unit) {
  std::vector<MoveRecord> records(manager.cells().size());
  if (manager.GetMoveRecords(records, unit) != 0) return "no records";
  std::string text;
  for (std::int32_t y = 0; y < manager.height(); ++y) {
    for (std::int32_t x = 0; x < manager.width(); ++x) {
      const MoveRecord& r = records[static_cast<std::size_t>(y * manager.width() + x)];
      if (x > 0) text += ' ';
      text += r.reached == 0 ? "." : r.back == 0 ? "x" : std::to_string(r.cost);
    }
    text += '\n';
  }
  return text;
}

// The expected text in the form DrawCosts gives.
inline std::string Drawn(const std::string& text) {
  std::string out;
  for (const auto& row : MapTokens(text)) {
    for (std::size_t i = 0; i < row.size(); ++i) out += (i > 0 ? " " : "") + row[i];
    out += '\n';
  }
  return out;
}

}  // namespace kve::testing
