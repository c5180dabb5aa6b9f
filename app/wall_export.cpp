/*
 * Turns laid-out lines into a web page, JSON or a numbered terminal listing. LayOutWall comes
 * first and settles columns, colours and runs; the three writers only read its result. The page
 * goes through Grid, which wraps long lines into rows, while JSON and the listing keep one entry
 * for each line. Text stays in code page 437 until a writer converts it. In an attribute the low
 * four bits are the foreground, bits 4 to 6 the background and bit 7 blink.
 */
#include "app/wall_export.h"

#include <cstdio>

#include "app/sysop_text.h"
#include "platform/terminal/cp437.h"

namespace {

// The colours a random plain line can get at the door: never black, dark
// grey or white.
constexpr uint8_t kRandomColours[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14};

// A line's random colour, the same at every export so that a page rebuilt
// from cron does not change its colours each time.
uint8_t SteadyRandomColour(std::string_view text) {
  // The 32-bit FNV-1a hash, which counts on unsigned arithmetic wrapping. The table's entries are
  // single bytes, so sizeof is their number, 13, and the remainder is a valid index. An empty text
  // leaves the start value, whose remainder 3 picks colour 4.
  uint32_t hash = 2166136261u;
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return kRandomColours[hash % sizeof kRandomColours];
}

// Text for HTML: glyphs in UTF-8, the markup characters as entities.
std::string HtmlText(std::string_view cp437) {
  std::string out;
  for (unsigned char c : cp437) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: pc::AppendUtf8(out, pc::Cp437Glyph(c));
    }
  }
  return out;
}

// Text for JSON: glyphs in UTF-8, escaped so that it is safe inside a page's
// script as well.
std::string JsonText(std::string_view cp437) {
  std::string out = "\"";
  for (unsigned char c : cp437) {
    const char32_t glyph = pc::Cp437Glyph(c);
    if (glyph == '"' || glyph == '\\') {
      out += '\\';
      out += static_cast<char>(glyph);
    } else if (glyph < 0x20 || glyph == '<' || glyph == '>' || glyph == '&' || glyph == '\'') {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(glyph));
      out += code;
    } else {
      pc::AppendUtf8(out, glyph);
    }
  }
  return out + "\"";
}

// The rows of the 80-column grid: a line that reaches past the last column
// goes on in the next row, as it does on the caller's screen.
struct Cell {
  char ch = ' ';
  // An int, because all 256 values of a byte are possible attributes and none is left to mean an
  // empty cell.
  int attr = -1;  // -1: nothing drawn there
};
std::vector<std::vector<Cell>> Grid(const std::vector<ShownLine>& shown) {
  std::vector<std::vector<Cell>> rows;
  for (const ShownLine& line : shown) {
    // Every line opens a row, even one with no runs, so an empty line keeps its height on the
    // page.
    rows.emplace_back(kWallColumns);
    int col = line.column;
    for (const ShownRun& run : line.runs) {
      for (char c : run.text) {
        // Wrapping waits for the next character, so a line that just fills the row adds no blank
        // one. From column 1, 79 characters fit and the 80th goes to column 0 of the next row.
        if (col >= kWallColumns) {
          rows.emplace_back(kWallColumns);
          col = 0;
        }
        rows.back()[static_cast<size_t>(col++)] = {c, run.attr};
      }
    }
  }
  return rows;
}

std::string TitleOf(const WallConfig& config) {
  return config.Title.empty() ? std::string("One-liners") : std::string(config.Title.view());
}

}  // namespace

std::vector<ShownLine> LayOutWall(const std::vector<OneLiner>& lines, const WallConfig& config) {
  std::vector<ShownLine> shown;
  shown.reserve(lines.size());
  for (const OneLiner& line : lines) {
    // Hashed from the stored text, pipe codes included, so changing a code can change the colour.
    // The 0 is never shown: a plain line reads this value only with RandomColours.
    const uint8_t random_colour = config.RandomColours ? SteadyRandomColour(line.view()) : 0;
    shown.push_back(LayOutLine(line, config, random_colour));
    MergeRuns(shown.back());
  }
  return shown;
}

const char* PcColourCss(int colour) {
  static constexpr const char* kPalette[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                                               "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                                               "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};
  // The mask keeps any int inside the table.
  return kPalette[colour & 15];
}

std::string WallHtml(const std::vector<ShownLine>& shown, const WallConfig& config) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
      HtmlText(TitleOf(config)) +
      "</title>\n<style>\n"
      "body { background: #000000; color: #aaaaaa; margin: 0; padding: 16px; }\n"
      "#wall { font-family: \"DejaVu Sans Mono\", \"Liberation Mono\", monospace; font-size: 16px;"
      " line-height: 1.2; width: 80ch; margin: 0 auto; background: #000000; white-space: pre;"
      " overflow: hidden; }\n"
      ".k { animation: blink 1s step-end infinite; }\n"
      "@keyframes blink { 50% { color: transparent; } }\n";
  for (int c = 0; c < 16; ++c) page += ".f" + std::to_string(c) + " { color: " + PcColourCss(c) + "; }\n";
  // Eight are enough: a background has three bits, and the fourth is the blink.
  for (int c = 0; c < 8; ++c) page += ".b" + std::to_string(c) + " { background: " + PcColourCss(c) + "; }\n";
  page += "</style>\n</head>\n<body>\n<pre id=\"wall\">";
  for (const std::vector<Cell>& row : Grid(shown)) {
    for (size_t col = 0; col < row.size();) {
      const int attr = row[col].attr;
      // The stretch starts at `col` and takes in at least that cell, so the loop always moves on.
      // "Hi" in colour 7 from column 1 gives one blank, a span of two characters and 77 blanks.
      size_t end = col;
      std::string text;
      while (end < row.size() && row[end].attr == attr) text += row[end++].ch;
      if (attr < 0) {
        page += text;  // blanks only
      } else {
        // Attribute 9Eh gives the classes "f14 b1 k". The text is escaped only here, after the
        // cells are cut, since an entity or a UTF-8 glyph takes more than one char.
        page += "<span class=\"f" + std::to_string(attr & 15) + " b" + std::to_string((attr >> 4) & 7) +
                ((attr & 0x80) ? " k" : "") + "\">" + HtmlText(text) + "</span>";
      }
      col = end;
    }
    page += "\n";
  }
  page += "</pre>\n</body>\n</html>\n";
  return page;
}

std::string WallJson(const std::vector<ShownLine>& shown, const WallConfig& config) {
  std::string out = "{\n  \"title\": " + JsonText(TitleOf(config)) + ",\n  \"columns\": 80,\n  \"lines\": [";
  for (size_t n = 0; n < shown.size(); ++n) {
    const ShownLine& line = shown[n];
    // The runs joined are the line without the codes that were acted on; "text" below keeps the
    // line as stored.
    std::string plain;
    for (const ShownRun& run : line.runs) plain += run.text;
    out += n ? ",\n" : "\n";
    out += "    {\"number\": " + std::to_string(n + 1) + ", \"text\": " + JsonText(line.text.view()) +
           ", \"shown\": " + JsonText(plain) + ", \"column\": " + std::to_string(line.column) + ", \"runs\": [";
    for (size_t r = 0; r < line.runs.size(); ++r) {
      const uint8_t attr = line.runs[r].attr;
      out += r ? ", " : "";
      out += "{\"text\": " + JsonText(line.runs[r].text) + ", \"attr\": " + std::to_string(attr) +
             ", \"colour\": \"" + PcColourCss(attr & 15) + "\", \"background\": \"" + PcColourCss((attr >> 4) & 7) +
             "\", \"blink\": " + ((attr & 0x80) ? "true" : "false") + "}";
    }
    out += "]}";
  }
  // With no lines the bracket closes at once, giving "[]".
  out += shown.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

std::string WallListing(const std::vector<ShownLine>& shown, bool colour) {
  // PC colours have blue in bit 0 and red in bit 2, ANSI the other way round: PC 1 becomes 4, and
  // PC 4 becomes 1.
  static constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  std::string out;
  // Digits of the highest number, so the texts line up: among 12 lines the first is numbered " 1".
  const int width = static_cast<int>(std::to_string(shown.size()).size());
  for (size_t n = 0; n < shown.size(); ++n) {
    char number[16];
    std::snprintf(number, sizeof number, "%*zu  ", width, n + 1);
    out += number;
    if (!colour) {
      // Without colours the sysop gets the stored text, pipe codes and all; with them, the runs.
      out += ShownToSysop(shown[n].text.view(), false);
    } else {
      for (const ShownRun& run : shown[n].runs) {
        const uint8_t a = run.attr;
        // Each run starts from a reset, or bold and blink would carry over from the run before.
        // Attribute 9Eh becomes "0;1;5;33;44".
        out += "\x1b[0;";
        if (a & 0x08) out += "1;";
        if (a & 0x80) out += "5;";
        out += {'3', kAnsiDigit[a & 7], ';', '4', kAnsiDigit[(a >> 4) & 7], 'm'};
        out += ShownToSysop(run.text, false);
      }
      out += "\x1b[0m";
    }
    out += "\n";
  }
  return out;
}
