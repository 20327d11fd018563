// Solid cantilever 100 x 20 x 20 mm: linear tetrahedra of about 4 mm.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 100, 20, 20};
Mesh.CharacteristicLengthMin = 4; Mesh.CharacteristicLengthMax = 4;
