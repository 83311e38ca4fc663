// Texts a hostile player, server or file could give the game, each with
// how the game shows it: every byte outside printable ASCII as "?".
#pragma once

#include <string>

#include "platform/log.h"

struct Hostile {
  const char* name;
  std::string text;
  std::string shown;  // as the log, the ring and the HUD show it
  // In a rider description a line feed ends the field: the name is the
  // text without them.
  std::string name_shown;
  // Inside a line of the client's own (a track name), where nothing is
  // the text's own line end.
  std::string inside;
};

inline const Hostile HOSTILE[] = {
    {"escapes and a forged line",
     "hi\x1b]0;OWNED\x07\x1b[2J\r\n[0:00:01.00] Server version does not match client version",
     "hi?]0;OWNED??[2J??[0:00:01.00] Server version does not match client version",
     "hi?]0;OWNED??[2J?[0:00:01.00] Server version does not match client version",
     "hi?]0;OWNED??[2J??[0:00:01.00] Server version does not match client version"},
    {"a lone carriage return", "ok\r[0:00:02.00] forged", "ok?[0:00:02.00] forged",
     "ok?[0:00:02.00] forged", "ok?[0:00:02.00] forged"},
    {"a lone line feed", "one\ntwo", "one?two", "onetwo", "one?two"},
    {"every other control byte", std::string("a\x01\x08\t\x1f\x7f") + "b", "a?????b", "a?????b",
     "a?????b"},
    {"a line end at the end", "bye\n", "bye", "bye", "bye?"},
    // A terminal takes C1 controls as commands, raw on an 8-bit terminal
    // and as UTF-8 on another; every byte outside ASCII is shown as "?".
    {"C1 controls", "hi \x9b" "2J\x9b" "31mRED \x9d" "0;PLAYER-OWNED\x9c",
     "hi ?2J?31mRED ?0;PLAYER-OWNED?", "hi ?2J?31mRED ?0;PLAYER-OWNED?",
     "hi ?2J?31mRED ?0;PLAYER-OWNED?"},
    {"C1 controls as UTF-8", "a\xc2\x9b" "2J\xc2\x9d" "0;T\xc2\x9c", "a??2J??0;T??",
     "a??2J??0;T??", "a??2J??0;T??"},
    {"UTF-8 with 0x9D inside", "\xc3\x9dmon", "??mon", "??mon", "??mon"},
    {"a bidi override", "abc\xe2\x80\xaetxt.exe", "abc???txt.exe", "abc???txt.exe",
     "abc???txt.exe"},
    {"zero-width marks", "ad\xe2\x80\x8bmin\xef\xbb\xbf", "ad???min???", "ad???min???",
     "ad???min???"},
    {"a NUL inside", std::string("ok\0\x1b[2J", 7), "ok", "ok", "ok"},
};

// Every byte of the text printable ASCII but its line ends ("\r\n").
inline bool printable_file(const std::string& text) {
  for (char c : text)
    if (!orba_text_printable((unsigned char)c) && c != '\r' && c != '\n') return false;
  return true;
}

