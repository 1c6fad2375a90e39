// A player environment made of plain strings, counting the profile reads.
#pragma once

#include <cstdint>
#include <string>

#include "player/command_line.h"

// Hands player code a PlayerEnvironment whose context is this object, with each callback casting
// the context back and reading one field. The lambdas capture nothing, so they become plain
// function pointers, and the object must outlive every use of the table.
struct FakeEnvironment {
  std::string embedded;
  std::string command;
  std::string remembered;
  std::string program = "C:\\Zerva\\zervaplay.exe";
  int32_t screen_width = 1024;
  int32_t screen_height = 768;
  // Counts calls of the third callback, so tests can check how often the remembered line was read.
  int remembered_reads = 0;

  // The callbacks come in this order: embedded line, command line, remembered line, program path,
  // screen size.
  player::PlayerEnvironment table() {
    return {this,
            [](void* c) { return static_cast<FakeEnvironment*>(c)->embedded; },
            [](void* c) { return static_cast<FakeEnvironment*>(c)->command; },
            [](void* c) {
              auto* self = static_cast<FakeEnvironment*>(c);
              ++self->remembered_reads;
              return self->remembered;
            },
            [](void* c) { return static_cast<FakeEnvironment*>(c)->program; },
            [](void* c, int32_t* w, int32_t* h) {
              *w = static_cast<FakeEnvironment*>(c)->screen_width;
              *h = static_cast<FakeEnvironment*>(c)->screen_height;
            }};
  }

  player::ParsedLine parse() { return player::parse_player_line(table()); }
};
