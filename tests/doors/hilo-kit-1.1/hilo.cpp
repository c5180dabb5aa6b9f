/*
 * Runs a guessing game from a menu and keeps its best scores as lines of text. RunHilo opens the
 * door and loops on the menu until a choice falls through to the goodbye; a won game goes from
 * Play through PointsFor to SaveScore, which parses the table, puts the score in and writes it
 * back in one update. ReadScores, AddScore and WriteScores work on plain text and vectors alone,
 * so they can be used without an open door. Nothing here sorts the table: ReadScores keeps the
 * order of the file, and AddScore needs that order to be best first.
 */
#include "hilo.h"

#include <algorithm>
#include <charconv>

#include "door/door.h"
#include "kit/kit.h"

namespace kit = quipstack::kit;

namespace {

// Both the draw of the secret and the range ReadInteger accepts come from this, so they change
// together; hilo_test.cpp has its own 100 and 7 to keep in step.
constexpr int kHighest = 100;
constexpr int kGuesses = 7;

// The name a caller goes by on this BBS.
std::string CallerName() {
  const std::string alias = kit::Caller().Alias.str();
  // The alias goes first, and the user name stands in only when the alias is empty.
  std::string name = alias.empty() ? Door.UserName.str() : alias;
  // One line of the table each: no line end inside.
  std::replace_if(name.begin(), name.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return name;
}

void ShowScores() {
  ClearScreen();
  kit::PrintLine("{white}The best of every node\n");
  // A read that gives no value is taken as an empty table, so the caller sees the same line as
  // before the first game.
  const std::vector<Score> scores = ReadScores(kit::DataFile(kScoreFile).Read().value_or(""));
  if (scores.empty()) kit::PrintLine("{lightgray}Nobody has played yet. Be the first!");
  for (size_t i = 0; i < scores.size(); ++i) {
    // The columns take 3 + 2 + 30 + 5 = 40 places; a name longer than 30 pushes its points to the
    // right.
    kit::Print("{yellow}{:>3}. {lightcyan}{:<30}{white}{:>5}\n", i + 1, scores[i].name, scores[i].points);
  }
  kit::Print("\n");
  // The menu comes straight after this method, so the pause gives the caller time to read the
  // table.
  kit::PressAnyKey();
}

void SaveScore(int points) {
  bool placed = false;
  // The table is parsed from the text handed in here, not from an earlier look at the file, so
  // scores that other nodes saved in the meantime stay in it. The result is also kept in placed,
  // outside the lambda, for the message to the caller below.
  const int err = kit::DataFile(kScoreFile).Update([&](std::string& text) {
    std::vector<Score> scores = ReadScores(text);
    placed = AddScore(scores, {points, CallerName()});
    text = WriteScores(scores);
    return placed;
  });
  // The error has to be looked at first: placed may already be true when the saving fails, and the
  // caller must not be told of a place that was not kept.
  if (err != 0) {
    kit::Log(kit::Format("hilo: the score table could not be saved (DOS error {})", err));
    kit::PrintLine("{lightred}The score table cannot be written just now, sorry.");
  } else if (placed) {
    kit::PrintLine("{lightmagenta}You are in the table of the best!");
  }
}

void Play() {
  ClearScreen();
  // The 1 added moves a draw from 0 to 99 into 1 to 100. The tests seed the generator and repeat
  // this single draw to learn the number, so another draw before it would make them guess wrong.
  const int secret = static_cast<int>(RandomBelow(kHighest)) + 1;
  kit::PrintLine("{white}I am thinking of a number from 1 to {}. You have {} guesses.\n", kHighest, kGuesses);
  for (int guess = 1; guess <= kGuesses; ++guess) {
    kit::Print("{lightgray}Guess {} of {}: {yellow}", guess, kGuesses);
    const std::optional<long> number = kit::ReadInteger(1, kHighest);
    if (!number) return;  // Esc, or the call is over
    if (*number == secret) {
      // The guess just used does not count as left: a hit on guess 1 leaves 6 and earns 70 points,
      // a hit on guess 7 leaves 0 and earns 10.
      const int points = PointsFor(kGuesses - guess);
      kit::PrintLine("{lightgreen}Right! {} points.", points);
      SaveScore(points);
      kit::PressAnyKey();
      return;
    }
    // The hint says where the secret lies, not where the guess was: 40 against a secret of 60
    // gives "Higher."
    kit::PrintLine(*number < secret ? "{lightcyan}Higher." : "{lightred}Lower.");
  }
  // Reached only after seven wrong numbers. No score is saved on this path, so a lost game leaves
  // the table's file alone.
  kit::PrintLine("{lightred}Out of guesses: it was {}.", secret);
  kit::PressAnyKey();
}

}  // namespace

// Cuts one line at a time off the front of the view and stops at ten scores, so further lines are
// ignored. The order is taken over as it stands in the text.
std::vector<Score> ReadScores(std::string_view text) {
  std::vector<Score> scores;
  while (!text.empty() && scores.size() < kTableSize) {
    // With no line end left, find gives npos and min turns that into the rest of the text, so a
    // last line without a line end still counts.
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    // Steps over the line end as well; min keeps the step inside the view when the last line has
    // none, since remove_prefix must not go past the end.
    text.remove_prefix(std::min(end + 1, text.size()));
    int points = 0;
    const auto [rest, ec] = std::from_chars(line.data(), line.data() + line.size(), points);
    // Words and empty lines fail in from_chars, and a bare "70" leaves rest at the end of the
    // line. That end check must stand before *rest, which would otherwise read past the line.
    if (ec != std::errc() || rest == line.data() + line.size() || *rest != ' ') continue;
    // Only the one space after the points is dropped, so "50 Bob the Builder" keeps the spaces
    // within the name.
    scores.push_back({points, std::string(rest + 1, line.data() + line.size())});
  }
  return scores;
}

// The form ReadScores takes back. A name with a line end in it would split into two lines, which
// is why CallerName replaces those characters beforehand.
std::string WriteScores(const std::vector<Score>& scores) {
  std::string text;
  for (const Score& s : scores) text += std::to_string(s.points) + " " + s.name + "\n";
  return text;
}

// The search is a binary one, so the scores must be best first on entry; the insert keeps them so.
// Adding 50 to 70, 50 lands at index 2, behind the older 50, and a 60 after that lands at index 1.
bool AddScore(std::vector<Score>& scores, const Score& score) {
  // After the equal ones already there: who got there first keeps the place.
  const auto at = std::upper_bound(scores.begin(), scores.end(), score,
                                   [](const Score& a, const Score& b) { return a.points > b.points; });
  // Index 10 is past the last place. In a full table that ends with 40, a new 40 also comes to
  // index 10 and is refused, with the table left as it was.
  if (static_cast<size_t>(at - scores.begin()) >= kTableSize) return false;
  scores.insert(at, score);
  // An insert into a full table makes eleven, and the last one, the lowest, gives way.
  if (scores.size() > kTableSize) scores.pop_back();
  return true;
}

int PointsFor(int guesses_left) { return 10 * (guesses_left + 1); }

void RunHilo() {
  Door.AuthorText = "The Quipstack developers";
  Door.ProgramName = "High-Low";
  Door.ProgramVersion = "1.0";
  OpenDoor("HILO");
  DrawStatusBar();
  kit::Menu menu;
  menu.title = "High-Low";
  menu.items = {"Play a game", "The best scores", "How to play"};
  for (;;) {
    // The cases are positions in menu.items, so a new or moved item needs its case changed too.
    // Whatever is not 0, 1 or 2 ends the door.
    switch (kit::Choose(menu)) {
      case 0: Play(); break;
      case 1: ShowScores(); break;
      case 2:
        ClearScreen();
        // A caller who stopped the text has already pressed a key and goes straight back to the
        // menu; otherwise the pause keeps the end of the text in view.
        if (kit::ShowFile("hilo") != kit::Shown::kStopped) kit::PressAnyKey();
        break;
      default:
        ClearScreen();
        kit::PrintLine("{white}Thanks for playing, {}!", Door.UserFirstName);
        return;
    }
  }
}
