// counts: total 5, effective 2, comment 1, macro 1, blank 1
#define ONE 1

int a;int b; /* a lone CR joins two lines into one */
int c;
int never_counted; /* byte 0x1A ends the data */
