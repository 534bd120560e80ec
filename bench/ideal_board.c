/* The bench's baseline: the least a clock board can do. It draws a board of nine clocks laid out
 * like the program's shipped board, then sleeps to each turn of the second with an absolute
 * deadline and writes only the digits that changed, in one write. Nothing else: no input, no
 * terminal modes; the bench ends it with a signal.
 *
 *   quorvale_ideal [hh:mm:ss]   a time given runs on from the start's hundredth, as /T does */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { Clocks = 9, DaySeconds = 86400 };

/* Where each clock's hh:mm:ss stands (column, row, from 1), and its hours ahead of the first. */
static const unsigned Column[Clocks] = {10, 36, 62, 10, 36, 62, 10, 36, 62};
static const unsigned Row[Clocks] = {5, 5, 5, 12, 12, 12, 19, 19, 19};

static char Out[8192];
static size_t Used;

static void Put(const char* s) {
  size_t n = strlen(s);
  if (Used + n <= sizeof Out) memcpy(Out + Used, s, n), Used += n;
}

static void Flush(void) {
  size_t done = 0;
  while (done < Used) {
    ssize_t n = write(1, Out + done, Used - done);
    if (n <= 0) exit(1);
    done += (size_t)n;
  }
  Used = 0;
}

static void Number(unsigned n) {
  char s[12];
  int i = (int)sizeof s;
  s[--i] = '\0';
  do s[--i] = (char)('0' + n % 10);
  while ((n /= 10) != 0);
  Put(s + i);
}

static void Move(unsigned column, unsigned row) {
  Put("\x1b[");
  Number(row);
  Put(";");
  Number(column);
  Put("H");
}

static void Repeat(const char* glyph, int count) {
  for (int i = 0; i < count; ++i) Put(glyph);
}

static void Digits(char text[9], unsigned seconds) {
  const unsigned part[3] = {seconds / 3600 % 100, seconds / 60 % 60, seconds % 60};
  for (int i = 0; i < 3; ++i) {
    text[3 * i] = (char)('0' + part[i] / 10);
    text[3 * i + 1] = (char)('0' + part[i] % 10);
    text[3 * i + 2] = i < 2 ? ':' : '\0';
  }
}

/* The frame, the nine boxes and their times; the colour of the times stays set for the ticks. */
static void DrawBoard(unsigned seconds) {
  Put("\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0;34;40m\x1b[H\x1b[2J");
  for (unsigned row = 1; row <= 22; ++row) {
    int line = row == 1 || row == 22 || row == 8 || row == 15;
    Move(1, row);
    Put(row == 1 ? "╔" : row == 22 ? "╚" : line ? "╟" : "║");
    for (int box = 0; box < 3; ++box) {
      Repeat(row == 1 || row == 22 ? "═" : line ? "─" : " ", 25);
      if (box < 2) Put(row == 1 ? "╤" : row == 22 ? "╧" : line ? "┼" : "│");
    }
    Put(row == 1 ? "╗" : row == 22 ? "╝" : line ? "╢" : "║");
  }
  Put("\x1b[97;44m");
  for (int k = 0; k < Clocks; ++k) {
    char name[] = "       City 1       ";
    name[12] = (char)('1' + k);
    Move(Column[k] - 6, Row[k] - 2);
    Put(name);
    Move(Column[k] - 2, Row[k] - 1);
    Put("┌");
    Repeat("─", 10);
    Put("┐");
    Move(Column[k] - 2, Row[k] + 1);
    Put("└");
    Repeat("─", 10);
    Put("┘");
  }
  Put("\x1b[93;40m");
  for (int k = 0; k < Clocks; ++k) {
    char text[9];
    Digits(text, (seconds + 3600u * (unsigned)k) % DaySeconds);
    Move(Column[k] - 1, Row[k]);
    Put(" ");
    Put(text);
    Put(" ");
  }
  Flush();
}

/* Each clock: from its first changed digit to its last, the colour already set. */
static void Tick(unsigned before, unsigned now) {
  for (int k = 0; k < Clocks; ++k) {
    char old[9], text[9];
    Digits(old, (before + 3600u * (unsigned)k) % DaySeconds);
    Digits(text, (now + 3600u * (unsigned)k) % DaySeconds);
    int first = 0, last = 7;
    while (first < 8 && old[first] == text[first]) ++first;
    if (first == 8) continue;
    while (old[last] == text[last]) --last;
    Move(Column[k] + (unsigned)first, Row[k]);
    text[last + 1] = '\0';
    Put(text + first);
  }
  Flush();
}

int main(int argc, char** argv) {
  struct timespec start;
  clock_gettime(CLOCK_REALTIME, &start);
  /* The seconds shown turn at base + n: the wall clock's whole seconds, or the start's
   * hundredth. */
  struct timespec base = {start.tv_sec, 0};
  long shift = 0;
  if (argc > 1) {
    int h = 0, m = 0, s = 0;
    if (sscanf(argv[1], "%d:%d:%d", &h, &m, &s) != 3) return 2;
    base.tv_nsec = start.tv_nsec / 10000000 * 10000000;
    shift = (long)h * 3600 + m * 60 + s - (long)(start.tv_sec % DaySeconds);
  }
  long shown = (long)(base.tv_sec % DaySeconds);
  DrawBoard((unsigned)((shown + shift + DaySeconds) % DaySeconds));
  struct timespec next = {base.tv_sec + 1, base.tv_nsec};
  for (;;) {
    while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &next, NULL) != 0) {
    }
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    long second = (long)(now.tv_sec - (now.tv_nsec < base.tv_nsec ? 1 : 0));
    long today = second % DaySeconds;
    if (today != shown) {
      Tick((unsigned)((shown + shift + DaySeconds) % DaySeconds),
           (unsigned)((today + shift + DaySeconds) % DaySeconds));
      shown = today;
    }
    next.tv_sec = second + 1;
  }
}
