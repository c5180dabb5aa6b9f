/*
 * Runs the guessing game from a menu loop: Play draws a number, reads guesses and hands a win to
 * SaveScore, while ShowScores displays the same table file. The table is opened afresh for each
 * use, so nothing of it is held between games.
 */
#include "hilo.h"

namespace kit = quipstack::kit;

namespace {

constexpr int kHighest = 100;
constexpr int kGuesses = 7;

void ShowScores() {
  kit::ClearScreen();
  kit::PrintLine("{white}The best of every node\n");
  kit::ShowScores(kit::ScoreTable(kScoreFile).Read(), {.empty = "Nobody has played yet. Be the first!"});
  kit::PrintLine("");
  kit::PressAnyKey();
}

void SaveScore(int points) {
  const kit::ScoreTable::Added added = kit::ScoreTable(kScoreFile).Add(kit::CallerName(), points);
  // A failed save costs the caller only the table entry: it is logged, the caller is told, and the
  // game goes on to its end. A score that gets no place prints nothing.
  if (added.error != 0) {
    kit::Log(kit::Format("hilo: the score table could not be saved (DOS error {})", added.error));
    kit::PrintLine("{lightred}The score table cannot be written just now, sorry.");
  } else if (added.place > 0) {
    kit::PrintLine("{lightmagenta}You are number {} in the table of the best!", added.place);
  }
}

void Play() {
  kit::ClearScreen();
  const long secret = kit::RandomBetween(1, kHighest);
  kit::PrintLine("{white}I am thinking of a number from 1 to {}. You have {} guesses.\n", kHighest, kGuesses);
  for (int guess = 1; guess <= kGuesses; ++guess) {
    kit::Print("{lightgray}Guess {} of {}: {yellow}", guess, kGuesses);
    const std::optional<long> number = kit::ReadInteger(1, kHighest);
    if (!number) return;  // Esc, or the call is over
    if (*number == secret) {
      // A hit on the first guess leaves 7 - 1 = 6 and earns 70 points; a hit on the seventh leaves
      // 0 and earns 10.
      const int points = PointsFor(kGuesses - guess);
      kit::PrintLine("{lightgreen}Right! {} points.", points);
      SaveScore(points);
      kit::PressAnyKey();
      return;
    }
    kit::PrintLine(*number < secret ? "{lightcyan}Higher." : "{lightred}Lower.");
  }
  kit::PrintLine("{lightred}Out of guesses: it was {}.", secret);
  kit::PressAnyKey();
}

}  // namespace

int PointsFor(int guesses_left) { return 10 * (guesses_left + 1); }

const kit::DoorInfo& HiloDoor() {
  static const kit::DoorInfo door{
      .title = "HILO", .program_name = "High-Low", .program_version = "1.0", .author = "The Quipstack developers"};
  return door;
}

void RunHilo() {
  const kit::Menu menu{.title = "High-Low", .items = {"Play a game", "The best scores", "How to play"}};
  for (;;) {
    // The case numbers are positions in menu.items, so reordering the items means reordering the
    // cases.
    switch (kit::Choose(menu)) {
      case 0: Play(); break;
      case 1: ShowScores(); break;
      case 2:
        kit::ClearScreen();
        if (kit::ShowFile("hilo") != kit::Shown::kStopped) kit::PressAnyKey();
        break;
      // Any other result leaves the loop; Play comes back to Choose even when the call ended
      // during a guess.
      default:
        kit::ClearScreen();
        kit::PrintLine("{white}Thanks for playing, {}!", kit::CallerFirstName());
        return;
    }
  }
}
