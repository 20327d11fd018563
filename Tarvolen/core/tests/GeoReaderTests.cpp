// The .geo wing-body reader: fixed columns, components of cuts and points,
// mirroring and merged trailing edges, and the messages of every failure.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "AllocationProbe.h"
#include "ImporterTestSupport.h"
#include "importers/GeoReader.h"

namespace {

using import_test::TempDir;

// A .geo file built line by line in its fixed columns.
struct GeoText {
    // The title is stored with a plain line feed before a test can change `eol`, so a test of
    // other line ends must replace this first line itself, as the CR test does.
    std::string text = "test geometry\n";
    // Used by the appending methods at the moment they run: set it before the first call, since
    // lines already in `text` keep the end they were given.
    std::string eol = "\n";

    GeoText& Count(int n) {
        char line[16];
        std::snprintf(line, sizeof line, "%5d", n);
        text += line + eol;
        return *this;
    }
    // Three right-aligned fields of five columns, then the name with no blank between, so it
    // begins in column 16. A number of more than five digits would push everything after it out of
    // its columns.
    GeoText& Header(int cuts, int points, int code, const std::string& name) {
        char line[32];
        std::snprintf(line, sizeof line, "%5d%5d%5d", cuts, points, code);
        text += line + name + eol;
        return *this;
    }
    // Four decimals in ten columns: 0.1 * 2 is written as "    0.2000" and reads back as 0.2. A
    // test coordinate with more decimals would come back rounded.
    GeoText& Point(double x, double y, double z) {
        char line[48];
        std::snprintf(line, sizeof line, "%10.4f%10.4f%10.4f", x, y, z);
        text += line + eol;
        return *this;
    }
    // cuts x points of a flat wing: cut c at y = c, point k at x = k.
    GeoText& Points(int cuts, int points) {
        // The first cut lies at y = 1, not on the plane y = 0, so a mirrored half never falls on
        // the given one. Three cuts give y = 1, 2, 3; point 2 of cut 1 is (2, 2, 0.2).
        for (int c = 0; c < cuts; ++c)
            for (int k = 0; k < points; ++k) Point(k, c + 1, 0.1 * k);
        return *this;
    }
    // Takes the text as it stands, for lines that leave the fixed columns: short points, blank
    // lines, text after a number.
    GeoText& Line(const std::string& line) {
        text += line + eol;
        return *this;
    }
};

// Result and model are returned together because a failed read still leaves components and nodes
// that the tests count.
struct Read {
    GeoReadResult result;
    FemData model;
};

Read ReadText(const std::string& text, const GeoReadOptions& options = {}) {
    Read read;
    ReadGeoText(read.result, text, read.model, options, {});
    return read;
}

std::array<std::int32_t, 4> Corners(const FemSurfaceElement& e) { return {e.nodes[0], e.nodes[1], e.nodes[2], e.nodes[3]}; }

// The cross product of the two diagonals, not scaled to unit length. Nodes are looked up at id -
// 1, which holds because the reader numbers them 1, 2, 3... in the order it stores them; the
// whole-wing test checks that.
std::array<double, 3> Normal(const FemData& model, const FemSurfaceElement& e) {
    auto p = [&](int k) { return model.nodes[static_cast<std::size_t>(e.nodes[k]) - 1]; };
    const double a[3] = {p(2).x - p(0).x, p(2).y - p(0).y, p(2).z - p(0).z};
    const double b[3] = {p(3).x - p(1).x, p(3).y - p(1).y, p(3).z - p(1).z};
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

TEST(GeoReader, AWholeWingGivesItsNodesQuadrilateralsAndSet) {
    const Read r = ReadText(GeoText().Count(1).Header(3, 4, 210, "WING").Points(3, 4).text);
    EXPECT_TRUE(r.result.errors.empty());
    EXPECT_TRUE(r.result.warnings.empty());
    // 3 cuts of 4 points give 12 nodes, and (3 - 1) * (4 - 1) = 6 quadrilaterals between
    // neighbouring cuts and points.
    ASSERT_EQ(r.model.nodes.size(), 12u);
    ASSERT_EQ(r.model.surfaceElements.size(), 6u);
    for (std::size_t i = 0; i < r.model.nodes.size(); ++i) EXPECT_EQ(r.model.nodes[i].id, static_cast<int>(i) + 1);
    // Cut 1, points 0 and 1 (nodes 5, 6) against cut 0 (nodes 1, 2).
    EXPECT_EQ(Corners(r.model.surfaceElements[0]), (std::array<std::int32_t, 4>{6, 5, 1, 2}));
    EXPECT_EQ(r.model.surfaceElements[0].type, 4);
    EXPECT_EQ(r.model.surfaceSets.at("WING"), (FemIdSet{1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(r.result.components.size(), 1u);
    EXPECT_EQ(r.result.components[0].name, "WING");
    EXPECT_EQ(r.result.components[0].type, 2);
    // Nodes are stored cut after cut, so cut 1, point 2 has index 1 * 4 + 2 = 6.
    EXPECT_DOUBLE_EQ(r.model.nodes[6].x, 2.0);  // cut 1, point 2
    EXPECT_DOUBLE_EQ(r.model.nodes[6].y, 2.0);
    EXPECT_DOUBLE_EQ(r.model.nodes[6].z, 0.2);
}

TEST(GeoReader, AMirroredHalfIsTheMirrorImageWithItsOwnNodes) {
    // The points are those of the whole-wing test; the header code 1210 in place of 210 is what
    // doubles the nodes and elements.
    const Read r = ReadText(GeoText().Count(1).Header(3, 4, 1210, "WING").Points(3, 4).text);
    ASSERT_TRUE(r.result.errors.empty());
    ASSERT_EQ(r.model.nodes.size(), 24u);
    ASSERT_EQ(r.model.surfaceElements.size(), 12u);
    // The given half is stored first and its mirror image follows in the same order, so node i has
    // its image at i + 12. The comparison is exact because mirroring changes nothing but the sign
    // of y.
    for (int i = 0; i < 12; ++i) {
        const FemNode& given = r.model.nodes[static_cast<std::size_t>(i)];
        const FemNode& mirror = r.model.nodes[static_cast<std::size_t>(i) + 12];
        EXPECT_EQ(mirror.x, given.x);
        EXPECT_EQ(mirror.y, -given.y);
        EXPECT_EQ(mirror.z, given.z);
    }
    // Each mirrored quadrilateral's normal is the mirror image of its
    // original's: the reversed corner order keeps the surface's sides.
    for (int e = 0; e < 6; ++e) {
        const auto n = Normal(r.model, r.model.surfaceElements[static_cast<std::size_t>(e)]);
        const auto m = Normal(r.model, r.model.surfaceElements[static_cast<std::size_t>(e) + 6]);
        // With the corners in their original order the mirrored diagonals would give (-n0, n1,
        // -n2), the opposite of the mirror image (n0, -n1, n2). On this wing n0 and n2 are not
        // zero, so a lost reversal fails here.
        EXPECT_NEAR(m[0], n[0], 1e-12);
        EXPECT_NEAR(m[1], -n[1], 1e-12);
        EXPECT_NEAR(m[2], n[2], 1e-12);
    }
    // Both halves go into the one set of the component, 6 + 6 elements.
    EXPECT_EQ(r.model.surfaceSets.at("WING").size(), 12u);
}

TEST(GeoReader, MergedTrailingNodesCloseEachCut) {
    // The last point of each cut is the first point moved by (0, 0, 0.4): the
    // merged node lies midway.
    GeoText text;
    text.Count(1).Header(3, 4, 200, "WING");
    for (int c = 0; c < 3; ++c) {
        // First and last point share x and y and differ in z alone, 0 against 0.4, so the midpoint
        // shows as z = 0.2.
        text.Point(0, c, 0).Point(1, c, 0.5).Point(1, c, -0.5).Point(0, c, 0.4);
    }
    GeoReadOptions options;
    options.mergeWingTrailingNodes = true;
    const Read merged = ReadText(text.text, options);
    ASSERT_TRUE(merged.result.errors.empty());
    // Each cut loses its last point, 3 * (4 - 1) = 9 nodes, while the element count stays 6: the
    // quadrilateral that ended at the last point now ends at the merged first one.
    ASSERT_EQ(merged.model.nodes.size(), 9u);
    ASSERT_EQ(merged.model.surfaceElements.size(), 6u);
    for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(merged.model.nodes[static_cast<std::size_t>(c) * 3].z, 0.2);
    // The last quadrilateral of a cut pair closes at the first point of each cut.
    EXPECT_EQ(Corners(merged.model.surfaceElements[2]), (std::array<std::int32_t, 4>{4, 6, 3, 1}));

    // Not merged for a wing when only the tail option is on.
    GeoReadOptions tail;
    // The file's component has code 200, which this option does not cover, so the 3 * 4 nodes stay
    // separate.
    tail.mergeHorizontalTailTrailingNodes = true;
    EXPECT_EQ(ReadText(text.text, tail).model.nodes.size(), 12u);
    // A merged component needs two points per cut.
    const Read single = ReadText(GeoText().Count(1).Header(3, 1, 300, "TAIL").Points(3, 1).text,
                                 GeoReadOptions{false, true});
    // With a single point per cut the first and the last point are the same one, so there is
    // nothing to merge. Without merging, one point per cut is no error, as Component4 of the names
    // test shows.
    EXPECT_EQ(single.result.errors,
              std::vector<std::string>{"Component 'TAIL' has too few points per cut to merge trailing nodes. Aborting."});
}

TEST(GeoReader, NamesAreMadeUniqueAndGivenWhenMissing) {
    const Read r = ReadText(GeoText()
                                .Count(4)
                                .Header(1, 2, 210, "WING")
                                .Points(1, 2)
                                .Header(1, 2, 210, "  WING\t ")
                                .Points(1, 2)
                                .Header(1, 2, 100, "")
                                .Points(1, 2)
                                .Header(2, 1, 100, "   ")
                                .Points(2, 1)
                                .text);
    // Blanks and tabs around a name are cut off before names are compared, so "  WING\t " repeats
    // WING and becomes WING_2. An empty or blank name takes the component's position in the file,
    // counted from 1.
    ASSERT_TRUE(r.result.errors.empty());
    std::vector<std::string> names;
    for (const GeoComponentInfo& c : r.result.components) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"WING", "WING_2", "Component3", "Component4"}));
    // One cut, or one point per cut: nodes and an empty set.
    EXPECT_EQ(r.model.nodes.size(), 8u);
    // The number of quadrilaterals is (cuts - 1) * (points - 1), which is 0 for 1 x 2 as for 2 x
    // 1.
    EXPECT_TRUE(r.model.surfaceElements.empty());
    // `at` throws for a missing name, so this also proves that the empty set was created.
    EXPECT_EQ(r.model.surfaceSets.at("Component4"), FemIdSet{});
}

TEST(GeoReader, FieldsReadAsTheCLibraryReadsThem) {
    // A count followed by other text; points shorter than their columns.
    GeoText text;
    // The first five columns of the count line hold the 3 and the text behind them is ignored. The
    // point line ends after ten columns, which is x alone; y and z read as 0.
    text.Line("    3 components follow").Header(1, 1, 100, "A").Line("       1.5");
    text.Header(1, 1, 100, "B").Line("       1.5    2.25e0").Header(1, 1, 100, "C").Line("");
    const Read r = ReadText(text.text);
    ASSERT_TRUE(r.result.errors.empty());
    // The blank line for component C is still its one point, (0, 0, 0), so three components of one
    // point give three nodes.
    ASSERT_EQ(r.model.nodes.size(), 3u);
    EXPECT_EQ(r.model.nodes[0].x, 1.5);
    EXPECT_EQ(r.model.nodes[0].y, 0.0);
    EXPECT_EQ(r.model.nodes[1].y, 2.25);
    EXPECT_EQ(r.model.nodes[1].z, 0.0);
    EXPECT_EQ(r.model.nodes[2].x, 0.0);

    // The same file with CR LF and with lone CR line ends.
    for (const char* eol : {"\r\n", "\r"}) {
        GeoText other;
        other.eol = eol;
        other.Line("    3 components follow").Header(1, 1, 100, "A").Line("       1.5");
        other.Header(1, 1, 100, "B").Line("       1.5    2.25e0").Header(1, 1, 100, "C").Line("");
        // `GeoText` began its title with a line feed, so the first 14 characters, title and line
        // feed, are replaced by the title with the line end under test.
        other.text = "test geometry" + std::string(eol) + other.text.substr(std::string("test geometry\n").size());
        const Read again = ReadText(other.text);
        ASSERT_TRUE(again.result.errors.empty()) << again.result.errors.front();
        ASSERT_EQ(again.model.nodes.size(), 3u);
        EXPECT_EQ(again.model.nodes[1].y, 2.25);
    }
}

TEST(GeoReader, FailuresGiveTheirMessagesAndKeepWhatWasRead) {
    // `errors` and `warnings` are compared as whole lists. `components` counts the components read
    // to their end, while `nodes` also counts those of a component that failed part way.
    struct Case {
        const char* label;
        std::string text;
        std::vector<std::string> errors;
        std::vector<std::string> warnings;
        std::size_t components;
        std::size_t nodes;
    };
    const Case cases[] = {
        {"title only", "a title", {"File is too short to be a valid .geo file (expected a component count line)."}, {}, 0, 0},
        {"title and line end", "a title\n",
         {"File is too short to be a valid .geo file (expected a component count line)."}, {}, 0, 0},
        {"count 0", GeoText().Count(0).text, {"Invalid or missing component count."}, {}, 0, 0},
        {"blank count line", "title\n\n", {"Invalid or missing component count."}, {}, 0, 0},
        {"a gmsh script", "SetFactory(\"OpenCASCADE\");\nPoint(1) = {0, 0, 0};\n", {"Invalid or missing component count."},
         {}, 0, 0},
        {"no header", GeoText().Count(2).Header(1, 2, 100, "BODY").Points(1, 2).text,
         {"Unexpected end of file while reading component 2 header."}, {}, 1, 2},
        {"blank header", GeoText().Count(2).Header(1, 2, 100, "BODY").Points(1, 2).Line("").Header(1, 1, 100, "X").text,
         {"Aborting: cannot safely skip past component 'Component2' without knowing how many lines it occupies."},
         {"Component 'Component2' has an invalid or implausible cut/point count (0x0) \u2014 skipped, remaining file is "
          "not scanned for it."},
         1, 2},
        {"too many points", GeoText().Count(1).Header(9999, 9999, 100, "BIG").text,
         {"Aborting: cannot safely skip past component 'BIG' without knowing how many lines it occupies."},
         {"Component 'BIG' has an invalid or implausible cut/point count (9999x9999) \u2014 skipped, remaining file is "
          "not scanned for it."},
         0, 0},
        {"cut short in the third",
         GeoText().Count(3).Header(2, 2, 200, "W1").Points(2, 2).Header(2, 2, 200, "W2").Points(2, 2).Header(3, 2, 100,
                                                                                                           "BODY")
             .Points(2, 2)
             .text,
         {"Unexpected end of file while reading coordinates for component 'BODY'."}, {}, 2, 12},
        {"not a finite coordinate", GeoText().Count(1).Header(1, 2, 100, "BODY").Line("       nan").text,
         {"Line 4: a coordinate of component 'BODY' is not a finite number. Aborting."}, {}, 0, 0},
        {"too large a coordinate", GeoText().Count(1).Header(1, 2, 100, "BODY").Point(0, 0, 0).Line("  1e999").text,
         {"Line 5: a coordinate of component 'BODY' is not a finite number. Aborting."}, {}, 0, 1},
        // Counts that announce less than the file holds: what they announce is
        // read, the rest is said.
        {"more points than the point count", GeoText().Count(1).Header(2, 2, 100, "BODY").Points(2, 3).text, {},
         {"2 line(s) from line 8 on are not read: the component count or a cut or point count of the file disagrees "
          "with its data."},
         1, 4},
        {"more components than the count", GeoText().Count(1).Header(1, 2, 100, "A").Points(1, 2).Header(1, 2, 100, "B")
             .Points(1, 2).Line("").text,
         {},
         {"3 line(s) from line 6 on are not read: the component count or a cut or point count of the file disagrees "
          "with its data."},
         1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Read r = ReadText(c.text);
        EXPECT_EQ(r.result.errors, c.errors);
        EXPECT_EQ(r.result.warnings, c.warnings);
        EXPECT_EQ(r.result.components.size(), c.components);
        EXPECT_EQ(r.model.nodes.size(), c.nodes);
    }
    // The third component cut short keeps its nodes and elements so far, without a set.
    const Read cut = ReadText(cases[8].text);
    // W1 and W2 give one quadrilateral each, and the two complete cuts of BODY a third. BODY gets
    // no set, which leaves two. The case is picked by its index, so a row added above it in the
    // table must move the 8.
    EXPECT_EQ(cut.model.surfaceElements.size(), 3u);
    EXPECT_EQ(cut.model.surfaceSets.size(), 2u);
}

TEST(GeoReader, FilesThatCannotBeReadAreNamed) {
    TempDir dir;
    // One result serves all three calls. Comparing whole lists shows that a call starts with its
    // errors cleared, and that the good file at the end reads normally after two failures.
    GeoReadResult result;
    FemData model;
    ReadGeoFile(result, dir.File("missing.geo"), model, {}, {});
    EXPECT_EQ(result.errors, std::vector<std::string>{"Could not open file: " + dir.File("missing.geo")});
    const std::string empty = dir.Write("empty.geo", "");
    ReadGeoFile(result, empty, model, {}, {});
    EXPECT_EQ(result.errors, std::vector<std::string>{"File is empty or could not be read: " + empty});
    const std::string wing = dir.Write("wing.geo", GeoText().Count(1).Header(3, 4, 210, "WING").Points(3, 4).text);
    ReadGeoFile(result, wing, model, {}, {});
    EXPECT_TRUE(result.errors.empty());
    EXPECT_EQ(model.nodes.size(), 12u);
}

TEST(GeoReader, ProgressCountsComponentsAndAStopAtZeroLeavesNothing) {
    GeoText text;
    text.Count(4);
    for (int i = 0; i < 4; ++i) text.Header(2, 2, 100, "C" + std::to_string(i)).Points(2, 2);
    std::vector<std::pair<int, std::string>> calls;
    Read r;
    // Returning true lets the reading go on, false stops it. With four components the percentage
    // before component i, counted from 0, is 100 * i / 4; a last call at 100 closes a complete
    // read.
    ReadGeoText(r.result, text.text, r.model, {}, [&](int percent, const std::string& message) {
        calls.emplace_back(percent, message);
        return true;
    });
    EXPECT_EQ(calls, (std::vector<std::pair<int, std::string>>{{0, "Reading component 1 of 4..."},
                                                                {25, "Reading component 2 of 4..."},
                                                                {50, "Reading component 3 of 4..."},
                                                                {75, "Reading component 4 of 4..."},
                                                                {100, "Done."}}));
    Read stopped;
    // Refusing the very first call stops the reader before it stores a node. The result carries no
    // message about the stop, so a caller has to know from its own progress function that it
    // happened.
    ReadGeoText(stopped.result, text.text, stopped.model, {}, [](int, const std::string&) { return false; });
    EXPECT_TRUE(stopped.model.nodes.empty());
    EXPECT_TRUE(stopped.result.errors.empty());
    EXPECT_TRUE(stopped.result.warnings.empty());
}

TEST(GeoReader, AHeaderOfManyPointsInATinyFileReservesLittle) {
    // 7000 x 7000 announces 49 million points and passes the size check that refuses 9999 x 9999,
    // yet the file holds a single point.
    const std::string text = GeoText().Count(1).Header(7000, 7000, 1200, "HUGE").Point(0, 0, 0).text;
    Read r;
    // The probe is opened after the text is built and closed right after the call, so the total is
    // that of the reading alone.
    allocation_probe::Open();
    ReadGeoText(r.result, text, r.model, {}, {});
    const allocation_probe::Totals totals = allocation_probe::Close();
    EXPECT_EQ(r.result.errors,
              std::vector<std::string>{"Unexpected end of file while reading coordinates for component 'HUGE'."});
    // The limit is 1 MiB. Reserving 49 million nodes from the header would exceed it even at one
    // byte a node, so storage has to follow the data really present.
    EXPECT_LT(totals.bytes, 1u << 20);
}

}  // namespace
