// L bracket: a base 80 x 40 x 8 mm with a 12 mm bolt hole, an upright
// 8 x 40 x 60 mm at its end; linear tetrahedra of about 4 mm.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 80, 40, 8};
Box(2) = {72, 0, 0, 8, 40, 68};
Cylinder(3) = {30, 20, -1, 0, 0, 10, 6};
BooleanDifference(4) = { Volume{1}; Delete; }{ Volume{3}; Delete; };
BooleanUnion(5) = { Volume{4}; Delete; }{ Volume{2}; Delete; };
Mesh.CharacteristicLengthMin = 4; Mesh.CharacteristicLengthMax = 4;
