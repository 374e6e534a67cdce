#ifndef SHAPES_H
#define SHAPES_H

/* A shape knows its own area. */
class Shape {
public:
    virtual ~Shape() = default;
    virtual double area() const = 0;
};

double total_area(const Shape* const* shapes, int count);

#endif
