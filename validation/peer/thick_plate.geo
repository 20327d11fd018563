// Thick square plate 200 x 200 x 20 mm: 16 x 16 x 2 hexahedra.
SetFactory("Built-in");
Point(1) = {0, 0, 0}; Point(2) = {200, 0, 0}; Point(3) = {200, 200, 0}; Point(4) = {0, 200, 0};
Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 1};
Curve Loop(1) = {1, 2, 3, 4}; Plane Surface(1) = {1};
Transfinite Curve{1, 2, 3, 4} = 17; Transfinite Surface{1}; Recombine Surface{1};
Extrude {0, 0, 20} { Surface{1}; Layers{2}; Recombine; }
