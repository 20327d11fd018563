// Solid cantilever 100 x 20 x 20 mm: 20 x 4 x 4 hexahedra (transfinite, recombined).
SetFactory("Built-in");
Point(1) = {0, 0, 0}; Point(2) = {0, 20, 0}; Point(3) = {0, 20, 20}; Point(4) = {0, 0, 20};
Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 1};
Curve Loop(1) = {1, 2, 3, 4}; Plane Surface(1) = {1};
Transfinite Curve{1, 2, 3, 4} = 5; Transfinite Surface{1}; Recombine Surface{1};
Extrude {100, 0, 0} { Surface{1}; Layers{20}; Recombine; }
