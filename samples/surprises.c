int a; // code followed by a line comment is a comment line
int b; /* this does not open a comment
int c; still code */
    /* a comment may follow blanks */ #define ONE 1
const char *s = "one quote flips the string flag";
#define TWO 2
const char *t = "and the next one flips it back";
#define THREE 3
