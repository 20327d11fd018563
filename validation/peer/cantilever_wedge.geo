// Solid cantilever 100 x 20 x 20 mm: its 20 x 20 section in triangles of
// about 4 mm, extruded in 25 layers along x: 6-node wedges.
SetFactory("Built-in");
Point(1) = {0, 0, 0, 4}; Point(2) = {0, 20, 0, 4}; Point(3) = {0, 20, 20, 4}; Point(4) = {0, 0, 20, 4};
Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 1};
Curve Loop(1) = {1, 2, 3, 4}; Plane Surface(1) = {1};
Extrude {100, 0, 0} { Surface{1}; Layers{25}; Recombine; }
