#pragma once

namespace Orv {

// Which of the standard descriptors 0, 1 and 2 were closed when the program
// started, before openClosedStandardStreams put /dev/null in their place.
struct ClosedStandardStreams {
    bool input = false;
    bool output = false;
    bool error = false;
};

// The first thing every program does. A descriptor left closed by the caller
// (`prog >&-`) would be handed to the next file the program opens, and
// everything printed to that stream would land inside the file. Each closed
// one of 0, 1 and 2 is opened on the null device instead, so that printing
// to it goes nowhere. Returns which were closed: a program that was asked to
// write its real output to a closed stream still reports that as a failure.
ClosedStandardStreams openClosedStandardStreams();

}  // namespace Orv
