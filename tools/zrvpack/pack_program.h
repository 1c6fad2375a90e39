// Makes a self-playing program: a copy of the player with a movie appended after the program
// image and the line ":OFFSET switches" written over the player's padded string 16.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zrvpack {

constexpr uint32_t kEmbeddedLineId = 16;
constexpr size_t kEmbeddedLineCapacity = 511;  // all the player reads of the string
constexpr char kEmbeddedLinePad = '~';

// Writes line over every language's copy of string 16, padded with "~" to the stored length.
// The answer is "" or why the line does not fit.
std::string write_embedded_line(std::vector<uint8_t>* program, const std::string& line);

struct PackedProgram {
  std::string error;  // "" on success
  std::vector<uint8_t> bytes;
  uint64_t movie_offset = 0;
  std::string line;
};

// switches: what follows the movie's offset in the line, without a leading blank.
PackedProgram pack_program(const std::vector<uint8_t>& player, const std::vector<uint8_t>& movie,
                           const std::string& switches);

}  // namespace zrvpack
