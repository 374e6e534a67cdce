// counts: total 13, effective 4, comment 8, macro 0, blank 1
/* a block comment
   over three lines
   ends here */
int a; /* behind code, this opens no comment
int b;
/* closed */ int c;
/* open */ /* again
still inside */ int d;
int e; // a line comment reached after code
   // indented line comment
/* only */

