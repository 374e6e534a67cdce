/*
 * hello.c: the smallest program worth counting.
 */
#include <stdio.h>

int main(void)
{
    printf("hello, world\n"); /* greet */

    return 0; // done
}
