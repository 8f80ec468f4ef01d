#pragma once
// The streams a kestrel subcommand talks through, so that tests can run a
// command in-process and read what it printed.

#include <istream>
#include <ostream>

struct Console {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool inputIsTerminal = false;
    bool outputIsTerminal = false;
};
