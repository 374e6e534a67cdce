// counts: total 8, effective 4, comment 1, macro 3, blank 0
#include "a.h"
  #  define X 1
x = 1; # a hash behind code
char *s = "/* no comment, and only the first quote flips the string flag";
#define Y still inside that string, so code
char *t = "the first quote here ends it";
#define Z 2
