/* The bench's baseline for keys: a program that only replays screens. It writes the bytes the
 * clock sent before its first key, then answers each key with the bytes the clock sent for it,
 * in one write. Like any terminal program it knows a lone Esc only after ESCDELAY (25 ms) with
 * no byte after it. The bench ends it with a signal.
 *
 *   quorvale_replay <recording>   records of: u32 key length, key, u32 screen length, screen;
 *                                 the first with an empty key */
#define _DEFAULT_SOURCE
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

static char* Recording;
static size_t RecordingSize, At;

static int Next(const char** bytes, uint32_t* size) {
  if (At + 4 > RecordingSize) return 0;
  memcpy(size, Recording + At, 4);
  if (*size > RecordingSize - At - 4) return 0;
  *bytes = Recording + At + 4;
  At += 4 + *size;
  return 1;
}

static void WriteAll(const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = write(1, bytes, size);
    if (n <= 0) exit(1);
    bytes += n;
    size -= (size_t)n;
  }
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FILE* file = fopen(argv[1], "rb");
  if (!file) return 1;
  size_t capacity = 1 << 16;
  Recording = malloc(capacity);
  for (size_t n; Recording &&
                 (n = fread(Recording + RecordingSize, 1, capacity - RecordingSize, file)) > 0;) {
    RecordingSize += n;
    if (RecordingSize == capacity) Recording = realloc(Recording, capacity *= 2);
  }
  fclose(file);
  if (!Recording) return 1;
  const char* escDelay = getenv("ESCDELAY");
  const int escMs = escDelay && atoi(escDelay) > 0 ? atoi(escDelay) : 25;

  struct termios raw;
  if (tcgetattr(0, &raw) == 0) {
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
  }
  const char *key, *screen;
  uint32_t keySize, screenSize;
  if (!Next(&key, &keySize) || !Next(&screen, &screenSize)) return 1;
  WriteAll(screen, screenSize);

  char typed[64];
  size_t have = 0;
  while (Next(&key, &keySize) && Next(&screen, &screenSize) && keySize <= sizeof typed) {
    while (have < keySize) {
      ssize_t n = read(0, typed + have, keySize - have);
      if (n <= 0) return 1;
      have += (size_t)n;
    }
    have = 0;
    if (keySize == 1 && key[0] == 0x1b) {
      struct pollfd in = {0, POLLIN, 0};
      if (poll(&in, 1, escMs) != 0) return 1; /* not a lone Esc: not what was recorded */
    }
    WriteAll(screen, screenSize);
  }
  for (;;) pause();
}
