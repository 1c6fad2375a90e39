// Taking the first token off a command line. The destination receives at most
// strlen(line) + 1 bytes: a token is never longer than the line it came from.
#pragma once

namespace vidkit {

// Leading blanks go; the token is the run of non-blanks, plus the blanks behind it and a comma
// if one follows them ("abc , def" gives "abc ," and leaves "def"). Both sides are trimmed.
void take_first_token(char* destination, char* line);

// As take_first_token, but a token opening with a double quote runs to the next one (quotes
// dropped); without a closing quote the rest of the line, opening quote included, is the
// token. Destination and line end trimmed at both ends.
void take_first_quoted_token(char* destination, char* line);

}  // namespace vidkit
