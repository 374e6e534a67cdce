#include "shapes.h"

// Adds up the areas; an empty list has none.
double total_area(const Shape* const* shapes, int count)
{
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += shapes[i]->area();

    return sum;
}
