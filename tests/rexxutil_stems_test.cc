// RexxUtil's stem functions and SysDumpVariables, held to regina with
// Debian's RexxUtil; where that one loses data or answers wrongly, the
// sound answer is asserted on its own.

#include "tests/rexxutil_oracle.h"

namespace {

// The prologue, the body, then routines the bodies share: TRY shows what an
// expression gives, or the error it raises.
std::string Script(const std::string& body) {
  // The list after the body covers s., which the RegStemSearch bodies name only inside the strings
  // they hand to TRY. The body comes first, so one that brings its own labelled routines has to
  // end its main part with "exit 0" before them.
  return ScriptWithTry(body, "a. b. c. f. s. t.");
}

// Fills a. with four elements and another tail.
constexpr char FOUR[] =
    "four: drop a.; a.0 = 4; a.1 = 'a'; a.2 = 'b'; a.3 = 'c'; a.4 = 'd'; a.x = 'ax'; return\n"
    "show: say arg(1) r a.0 '|' a.1 a.2 a.3 a.4 a.5 a.x; return\n";

// SAY works from left to right, so the call has to stand before the elements for them to show the
// sorted stem. Sorting b, B, a with 'i' leaves b and B tied, and their order in the output shows
// stability. c2x makes the bytes e9 and 00 visible. In "columns", 'a' has no second column and so
// sorts on an empty key. "compound" passes 'a.b' with b = 'X', and finds the elements under a.x.
// only if b is replaced by its value. FOUR is wrapped in std::string because two character arrays
// cannot be joined with +.
const OracleCase SORT_CASES[] = {
    {"ascending and descending, bytewise, stable, other tails lost",
     Script("a.0 = 6; a.1 = 'pear'; a.2 = 'Apple'; a.3 = 'banana'; a.4 = 'apple'; a.5 = '10'\n"
            "a.6 = 'z'||'e9'x; a.x = 'keep'\n"
            "say SysStemSort('a') a.0 a.1 a.2 a.3 a.4 a.5 c2x(a.6) a.x\n"
            "say SysStemSort('A.', 'Descending') a.0 a.1 a.2 a.3 a.4 a.5 c2x(a.6)\n"
            "drop a.; a.0 = 3; a.1 = 'b'; a.2 = 'B'; a.3 = 'a'\n"
            "say SysStemSort('a', 'a', 'i') a.1 a.2 a.3\n"
            "say SysStemSort('a', 'Dx', 'Ix') a.1 a.2 a.3\n"
            "drop a.; a.0 = 3; a.1 = 'b'; a.2 = 'ab'; a.3 = 'a'||'00'x\n"
            "say SysStemSort('a') c2x(a.1) c2x(a.2) c2x(a.3)\n")},
    {"a range of elements",
     Script("call four; call SysStemSort 'a', , , 2, 3; say 'f2l3' a.1 a.2 a.3 a.4 a.x\n"
            "call four; a.1 = 'z'; call SysStemSort 'a', , , 3, 1; say 'f3l1' a.1 a.2 a.3 a.4\n"
            "call four; call SysStemSort 'a', 'D', , 0; say 'f0' a.1 a.2 a.3 a.4\n"
            "call four; call SysStemSort 'a', 'D', , -1, 2; say 'fneg' a.1 a.2 a.3 a.4\n"
            "call four; call SysStemSort 'a', 'D', , 5; say 'f5' a.1 a.2 a.3 a.4\n"
            "call four; call SysStemSort 'a', 'D', , 'x', 0; say 'fx' a.1 a.2 a.3 a.4\n"
            "exit 0\n" +
            std::string(FOUR))},
    {"columns", Script("do c = 1 to 6\n"
                       "  drop a.; a.0 = 4; a.1 = 'ab3'; a.2 = 'xa2'; a.3 = 'cb1'; a.4 = 'a'\n"
                       "  select\n"
                       "    when c = 1 then call SysStemSort 'a', , , , , 2, 2\n"
                       "    when c = 2 then call SysStemSort 'a', , , , , 3\n"
                       "    when c = 3 then call SysStemSort 'a', , , , , 3, 1\n"
                       "    when c = 4 then call SysStemSort 'a', , , , , 0, 2\n"
                       "    when c = 5 then call SysStemSort 'a', 'D', 'I', , , -3\n"
                       "    otherwise call SysStemSort 'a', , , 2, 4, 2\n"
                       "  end\n"
                       "  say c a.1 a.2 a.3 a.4\n"
                       "end\n")},
    {"counts and names",
     Script("a.0 = 'x'; a.1 = 'b'; a.2 = 'a'; call SysStemSort 'a'; say 'nonnum' a.0 a.1 a.2\n"
            "drop a.; a.0 = ' 2 '; a.1 = 'b'; a.2 = 'a'; call SysStemSort 'a'; say a.0 a.1 a.2\n"
            "drop a.; a.0 = '-2'; a.1 = 'b'; call SysStemSort 'a'; say 'neg' a.0 a.1\n"
            "drop a.; a.1 = 'b'; call SysStemSort 'a'; say 'none' a.0 a.1\n"
            "drop a.; a.0 = 3; a.1 = 'z'; a.3 = 'b'; call SysStemSort 'a'; say a.1 a.2 a.3\n"
            "b = 'X'; drop a.; a.x.0 = 2; a.x.2 = 'a'; call SysStemSort 'a.b'\n"
            "say 'compound' a.x.0 a.x.1 a.x.2\n")},
    {"no stem", Script("call SysStemSort\n")},
    {"eight arguments", Script("a.0 = 0\ncall SysStemSort 'a', 'A', 'C', 1, 1, 1, 1, 1\n")},
};

// No expected text is written down for these tables: the answer of regina's run is the
// expectation. A case belongs here only if regina answers it soundly and the same way each time;
// the others need a test of their own that asserts the packed output.
TEST(RexxUtilStems, SysStemSort) {
  for (const OracleCase& c : SORT_CASES)
    ExpectSameAsRegina(c);
}

// The original sorts unset memory when last is beyond the count.
TEST(RexxUtilStems, SysStemSortClampsTheLastElement) {
  // The count is 3 and the last element asked for is 9, so the range 2 to 9 has to shrink to 2 to
  // 3. Element 1 lies outside the range and keeps 'c', though it is the largest; 'b' and 'a'
  // change places.
  OracleRuns runs = RunBoth(
      {"last beyond the count", Script("a.0 = 3; a.1 = 'c'; a.2 = 'b'; a.3 = 'a'\n"
                                       "say SysStemSort('a', , , 2, 9) a.0 a.1 a.2 a.3\n")});
  // Reads as the result 0, the untouched count 3, then c a b. Only the packed run is checked, as
  // regina's answer is of no use here.
  EXPECT_EQ(runs.packed.out, "0 3 c a b\n");
  EXPECT_EQ(runs.packed.exitStatus, 0);
}

// The routines have no PROCEDURE, so they share the caller's variables: show prints the r that the
// body set just before. setup drops both stems first, or elements left by one copy would show up
// in the next line. An unset element prints as its own name, so T.3 means that t.3 has no value,
// and T.X that the tail x was lost.
constexpr char COPY_FIXTURE[] =
    "setup: drop f. t.\n"
    "  f.0 = 3; f.1 = 'a'; f.2 = 'b'; f.3 = 'c'; f.x = 'fx'\n"
    "  t.0 = 2; t.1 = 'T1'; t.2 = 'T2'; t.x = 'tx'\n"
    "  return\n"
    "show: say arg(1) r t.0 '|' t.1 t.2 t.3 t.4 t.5 t.6 t.7 t.x; return\n";

// The body must end in a newline, because "exit 0" is appended straight to it. That line keeps
// control from running on into the setup label once the body is done.
std::string CopyScript(const std::string& body) {
  return Script(body + "exit 0\n" + COPY_FIXTURE);
}

// t. starts with two elements, so index 3 is the first free place and index 5 leaves a gap. The
// gap is also checked with symbol(), since SAY cannot tell an unset t.3 from one that holds the
// text 'T.3'. The empty place in "1, 1, , 'I'" is an omitted count and keeps 'I' in sixth
// position. Copying f. into itself shows whether elements are read before they are overwritten.
// Wrong argument counts get a script each, as the error they raise does not return to the next
// line.
const OracleCase COPY_CASES[] = {
    {"whole stems",
     CopyScript("call setup; r = SysStemCopy('f', 't'); call show 'plain'\n"
                "call setup; r = SysStemCopy('f.', 'T.', 1, 1, 0); call show 'count0'\n"
                "call setup; r = SysStemCopy('f', 't', 1, 1, 'x'); call show 'countx'\n"
                "call setup; drop f.; r = SysStemCopy('f', 't'); call show 'nosource'\n"
                "call setup; f.0 = 2; drop f.2; r = SysStemCopy('f', 't'); call show 'unset'\n"
                "call setup; r = SysStemCopy('f', 'f'); say 'self' r f.0 f.1 f.3 f.x\n")},
    {"overlaying",
     CopyScript(
         "call setup; r = SysStemCopy('f', 't', 1, 1, 2); call show 'count2'\n"
         "call setup; r = SysStemCopy('f', 't', 1, 1, 9); call show 'count9'\n"
         "call setup; r = SysStemCopy('f', 't', 2); call show 'from2'\n"
         "call setup; r = SysStemCopy('f', 't', 2, 2, 1); call show 'f2t2c1'\n"
         "call setup; r = SysStemCopy('f', 't', 1, 3); call show 'f1t3'\n"
         "call setup; r = SysStemCopy('f', 't', 1, 5); call show 'gap'\n"
         "call setup; r = SysStemCopy('f', 't', 1, 5); say symbol('t.3') symbol('t.4')\n"
         "call setup; r = SysStemCopy('f', 't', 3, 1, 1, 'Over'); call show 'f3t1c1'\n"
         "call setup; drop t.; r = SysStemCopy('f', 't', 1, 2); call show 'notarget'\n"
         "call setup; t.0 = 3; r = SysStemCopy('f', 't', 1, 4, 1); call show 'unsettarget'\n")},
    {"inserting",
     CopyScript("call setup; r = SysStemCopy('f', 't', 1, 1, , 'I'); call show 'ins11'\n"
                "call setup; r = SysStemCopy('f', 't', 2, 2, 1, 'insert'); call show 'f2t2c1'\n"
                "call setup; r = SysStemCopy('f', 't', 1, 3, , 'i'); call show 'atend'\n"
                "call setup; r = SysStemCopy('f', 't', 1, 5, , 'I'); call show 'gap'\n"
                "call setup; r = SysStemCopy('f', 'f', 1, 2, , 'I'); say 'self' r f.0 f.1 f.2 f.3 "
                "f.4 f.5 f.6\n")},
    {"nothing to copy",
     CopyScript("call setup; r = SysStemCopy('f', 't', 4); call show 'from4'\n"
                "call setup; r = SysStemCopy('f', 't', 1, 2, -1); call show 'countneg'\n"
                "call setup; drop f.; r = SysStemCopy('f', 't', 1, 2); call show 'nosource'\n")},
    {"one argument", Script("call SysStemCopy 'f'\n")},
    {"seven arguments", Script("call SysStemCopy 'f', 't', 1, 1, 1, 'I', 'x'\n")},
};

TEST(RexxUtilStems, SysStemCopy) {
  for (const OracleCase& c : COPY_CASES)
    ExpectSameAsRegina(c);
}

// Where the original copies garbage or corrupts its heap: '' as an index
// is omitted, an index below 1 is 1, and a target has no size limit.
TEST(RexxUtilStems, SysStemCopyIndexesAndSizes) {
  // Each of the first four calls mixes an odd index with plain ones, so that a wrong default shows
  // in a single line. 'empty' also raises t.0 to 5 and sets t.5 beforehand, to see that a whole
  // copy removes elements beyond the new count. The 3000 elements are numbered by their own index,
  // which makes a shift by one easy to read.
  OracleRuns runs = RunBoth(
      {"indexes '' and 0, a large target",
       CopyScript("call setup; t.0 = 5; t.5 = 'T5'; r = SysStemCopy('f', 't', '', '', ''); "
                  "call show 'empty'\n"
                  "call setup; r = SysStemCopy('f', 't', 0, 2, 1); call show 'from0'\n"
                  "call setup; r = SysStemCopy('f', 't', 2, 0, 1); call show 'to0'\n"
                  "call setup; r = SysStemCopy('f', 't', '', 2, 2, 'I'); call show 'fromEmpty'\n"
                  "drop f. t.; f.0 = 1; f.1 = 'new'; t.0 = 3000\n"
                  "do i = 1 to 3000; t.i = i; end\n"
                  "r = SysStemCopy('f', 't', 1, 1500, 1, 'I')\n"
                  "say 'large' r t.0 t.1499 t.1500 t.1501 t.3001\n")});
  // In 'from0' the source index 0 counts as 1, so 'a' lands in t.2; in 'to0' the target index 0
  // counts as 1, so 'b' lands in t.1. 'fromEmpty' inserts a and b before T2, which moves from 2 to
  // 4. In 'large' the new element takes 1500, the old 1500 moves to 1501 and the old 3000 to 3001.
  // T.X in the first four lines shows that the tail x goes even when only part of the stem is
  // overlaid.
  EXPECT_EQ(runs.packed.out,
            "empty 0 3 | a b c T.4 T.5 T.6 T.7 T.X\n"
            "from0 0 2 | T1 a T.3 T.4 T.5 T.6 T.7 T.X\n"
            "to0 0 2 | b T2 T.3 T.4 T.5 T.6 T.7 T.X\n"
            "fromEmpty 0 4 | T1 a b T2 T.5 T.6 T.7 T.X\n"
            "large 0 3001 1499 new 1500 3000\n");
  EXPECT_EQ(runs.packed.exitStatus, 0);
}

// The indexes sit on both sides of each limit of a stem with four elements: deleting 4 and 5,
// inserting at 5 (just after the last) and 6, and 0 for both. Deleting four from 1 fits exactly,
// while four from 2 would reach element 5. symbol('a.4') asks whether the place freed at the end
// is really unset. The dropped a.3 and a.2 show what becomes of a hole when its neighbours move. A
// body calls four before each change, as every line needs a full stem again.
const OracleCase DELETE_INSERT_CASES[] = {
    {"deleting",
     Script("call four; r = SysStemDelete('a', 2); call show 'd2'\n"
            "call four; r = SysStemDelete('a', 2); say symbol('a.4')\n"
            "call four; r = SysStemDelete('a', 4); call show 'd4'\n"
            "call four; r = SysStemDelete('a', 3, 2); call show 'd3c2'\n"
            "call four; r = SysStemDelete('a', 1, 4); call show 'd1c4'\n"
            "call four; r = SysStemDelete('a', 1, 2); call show 'd1c2'\n"
            "call four; r = SysStemDelete('a', 2, 2); call show 'd2c2'\n"
            "call four; a.2 = 'B'; drop a.3; r = SysStemDelete('A.', 1); call show 'unset'\n"
            "exit 0\n" +
            std::string(FOUR))},
    {"deleting out of range",
     Script("call four; r = SysStemDelete('a', 0); call show 'd0'\n"
            "call four; r = SysStemDelete('a', 5); call show 'd5'\n"
            "call four; r = SysStemDelete('a', 2, 0); call show 'd2c0'\n"
            "call four; r = SysStemDelete('a', 2, 4); call show 'd2c4'\n"
            "call four; r = SysStemDelete('a', 2, -1); call show 'd2cneg'\n"
            "call four; r = SysStemDelete('a', 'x'); call show 'dx'\n"
            "call four; r = SysStemDelete('a', 2, ''); call show 'countEmpty'\n"
            "call four; r = SysStemDelete('a', , 1); call show 'noIndex'\n"
            "call four; drop a.0; r = SysStemDelete('a', 1); call show 'no0'\n"
            "exit 0\n" +
            std::string(FOUR))},
    {"inserting",
     Script("call four; r = SysStemInsert('a', 1, 'new'); call show 'i1'\n"
            "call four; r = SysStemInsert('a', 5, 'new'); call show 'i5'\n"
            "call four; r = SysStemInsert('a', 3, ''); call show 'i3'\n"
            "call four; r = SysStemInsert('a', 6, 'new'); call show 'i6'\n"
            "call four; r = SysStemInsert('a', 0, 'new'); call show 'i0'\n"
            "call four; r = SysStemInsert('a', , 'new'); call show 'noIndex'\n"
            "call four; drop a.0; r = SysStemInsert('a', 1, 'new'); call show 'no0'\n"
            "call four; drop a.2; r = SysStemInsert('a.', 1, 'new'); call show 'unset'\n"
            "exit 0\n" +
            std::string(FOUR))},
    {"delete with one argument", Script("call SysStemDelete 'a'\n")},
    {"delete with four arguments", Script("a.0 = 1\ncall SysStemDelete 'a', 1, 1, 1\n")},
    {"insert with two arguments", Script("call SysStemInsert 'a', 1\n")},
    {"insert with four arguments", Script("call SysStemInsert 'a', 1, 'x', 'y'\n")},
};

TEST(RexxUtilStems, SysStemDeleteAndInsert) {
  for (const OracleCase& c : DELETE_INSERT_CASES)
    ExpectSameAsRegina(c);
}

// b. numbers the elements of a. by their first position, so after a sort it spells out the
// permutation: with a. in the order Apple, banana, pear, a b. that moved along reads 2 3 1. c.2 is
// left unset to show where a hole travels. The tails a.x and b.x show what happens to elements
// that are not numbered.
constexpr char MULTI_FIXTURE[] =
    "s: drop a. b. c.\n"
    "  a.0 = 3; a.1 = 'pear'; a.2 = 'Apple'; a.3 = 'banana'; a.x = 'ax'\n"
    "  b.0 = 3; b.1 = 1; b.2 = 2; b.3 = 3; b.x = 'bx'\n"
    "  c.0 = 3; c.1 = 'x'; c.3 = 'z'\n"
    "  return\n"
    "show: say arg(1) r a.0 a.1 a.2 a.3 a.x '|' b.0 b.1 b.2 b.3 b.x '|' c.0 c.1 c.2 c.3; return\n";

// The first four arguments are order, case and the two columns, and stem names start at the fifth,
// so the bare commas must stay. With column 2 alone the keys of pear, Apple and banana are e, p
// and a, which is a different order from that of the whole words. In the second case show prints
// all three stems, to reveal whether a. was already moved when one of its companions does not fit.
// Five arguments name just one stem; 'two' is the shortest call with a companion.
const OracleCase MULTI_SORT_CASES[] = {
    {"orders and columns",
     Script("call s; r = RegMultiStemSort('A', 'C', , , 'a', 'b', 'c'); call show 'asc'\n"
            "call s; r = RegMultiStemSort('D', 'I', , , 'a', 'b', 'c'); call show 'descI'\n"
            "call s; r = RegMultiStemSort('', '', 2, 2, 'a', 'b', 'c'); call show 'col2'\n"
            "call s; r = RegMultiStemSort(, , , , 'a', 'b'); call show 'two'\n"
            "call s; r = RegMultiStemSort('d', , 0, -1, 'a', 'b'); call show 'col0'\n"
            "exit 0\n" +
            std::string(MULTI_FIXTURE))},
    {"stems that do not fit",
     Script("call s; b.0 = 2; r = RegMultiStemSort(, , , , 'a', 'b', 'c'); call show 'count'\n"
            "call s; drop c.0; r = RegMultiStemSort(, , , , 'a', 'b', 'c'); call show 'no0'\n"
            "call s; drop a.0; r = RegMultiStemSort(, , , , 'a', 'b', 'c'); call show 'no0first'\n"
            "call s; r = RegMultiStemSort(, , , , 'a', , 'c'); call show 'omitted'\n"
            "call s; r = RegMultiStemSort(, , , , 'a', 'b', ''); call show 'emptyName'\n"
            "exit 0\n" +
            std::string(MULTI_FIXTURE))},
    {"five arguments", Script("a.0 = 0\ncall RegMultiStemSort 'A', 'C', 1, 1, 'a'\n")},
};

TEST(RexxUtilStems, RegMultiStemSort) {
  for (const OracleCase& c : MULTI_SORT_CASES)
    ExpectSameAsRegina(c);
}

// Files of lines: CR LF, an empty line, a last line without LF.
constexpr char READ_SETUP[] =
    "printf 'one\\r\\ntwo\\n\\nfour long\\nlast' > mixed.txt; printf 'a\\nbb\\n' > two.txt; "
    ": > empty.txt; mkdir folder";

// mixed.txt ends in a line without LF that has 4 characters, neither the shortest (0) nor the
// longest (9). Keep it so: regina does not measure such a line, and the comparison would fail if
// it set a limit. c2x(s.1) tells whether the CR stays in the line. Dropping mn and mx makes a
// variable that was not set print as its name. two.txt exists with 5 bytes before it is written,
// so its size afterwards tells what a stem without a count does to it. The round trip drops s.
// between writing and reading, so that the values can only come from the file.
const OracleCase READ_WRITE_CASES[] = {
    {"reading",
     Script("s.x = 'keep'; r = RegStemRead('mixed.txt', 's', 'mn', 'mx')\n"
            "say r s.0 '|'s.1'|' c2x(s.1) s.2 '|'s.3'|' s.4 s.5 s.6 s.x mn mx\n"
            "drop s. mn mx; s.0 = 9; s.x = 'keep'; r = RegStemRead('two.txt', 'S.', 'mn', 'mx')\n"
            "say 'shrinks' r s.0 s.1 s.2 s.3 s.x mn mx\n"
            "drop s. mn mx; s.0 = 1; s.x = 'keep'; s.5 = 'five'; r = RegStemRead('two.txt', 's')\n"
            "say 'grows' r s.0 s.1 s.2 s.5 s.x mn mx\n"
            "drop s. mn mx; r = RegStemRead('two.txt', 's', , 'mx'); say 'max' r mn mx\n"
            "drop s. mn mx; r = RegStemRead('two.txt', 's', 'm n'); say 'badName' r s.0 mn mx\n"),
     READ_SETUP},
    {"nothing to read",
     Script("s.0 = 7; s.1 = 'old'\n"
            "say RegStemRead('empty.txt', 's', 'mn', 'mx') s.0 s.1 mn mx\n"
            "say RegStemRead('missing.txt', 's', 'mn', 'mx') s.0 s.1 mn mx\n"
            "say RegStemRead('folder', 's', 'mn', 'mx') s.0 s.1 mn mx\n"),
     READ_SETUP},
    {"writing",
     Script("w.0 = 3; w.1 = 'x'; w.3 = 'z'\n"
            "say RegStemWrite('w1.txt', 'w') c2x(charin('w1.txt', 1, 100))\n"
            "drop w.; w.1 = 'x'\n"
            "say RegStemWrite('two.txt', 'w') stream('two.txt', 'c', 'query size')\n"
            "say RegStemWrite('nodir/w3.txt', 'w') RegStemWrite('folder', 'w')\n"
            "w.0 = 'x'; say RegStemWrite('w4.txt', 'w.') stream('w4.txt', 'c', 'query size')\n"
            "drop s.; s.0 = 2; s.1 = 'round'; s.2 = 'trip'; call RegStemWrite 'rt.txt', 's'\n"
            "drop s.; say RegStemRead('rt.txt', 's', 'mn', 'mx') s.0 s.1 s.2 mn mx\n"),
     READ_SETUP},
    {"read with one argument", Script("call RegStemRead 'x'\n")},
    {"read with five arguments", Script("call RegStemRead 'x', 's', 'a', 'b', 'c'\n")},
    {"write with three arguments", Script("call RegStemWrite 'x', 's', 'a'\n")},
};

TEST(RexxUtilStems, RegStemReadAndWrite) {
  for (const OracleCase& c : READ_WRITE_CASES)
    ExpectSameAsRegina(c);
}

// The original leaves out a last line without LF and a leading empty line
// when it measures the lines.
TEST(RexxUtilStems, RegStemReadMeasuresEveryLine) {
  // Each file puts the line that matters at a limit: 'single' is the only line, the leading empty
  // line is the shortest, and 'longer line' is the longest and has no LF.
  OracleRuns runs =
      RunBoth({"shortest and longest",
               Script("call RegStemRead 'single.txt', 's', 'mn', 'mx'; say s.0 mn mx\n"
                      "call RegStemRead 'lead.txt', 's', 'mn', 'mx'; say s.0 mn mx\n"
                      "call RegStemRead 'tail.txt', 's', 'mn', 'mx'; say s.0 mn mx\n"),
               "printf 'single' > single.txt; printf '\\nabc\\n' > lead.txt; "
               "printf 'abc\\nlonger line' > tail.txt"});
  // Each line gives the count, the shortest and the longest: 'single' has 6 characters and is
  // both, the empty line and 'abc' give 0 and 3, and 'abc' and 'longer line' give 3 and 11.
  EXPECT_EQ(runs.packed.out, "1 6 6\n2 0 3\n2 3 11\n");
  EXPECT_EQ(runs.packed.exitStatus, 0);
}

// RegStemDoOver puts the next tail into the variable named by its second argument and keeps its
// place between calls, so each line depends on those before it and their order must stay. The loop
// runs to the end, and the next call shows a new walk beginning. The call for t. then breaks into
// the walk over s., and 'back' shows where that one resumes. The brackets make the blank in the
// tail 'mixed Case' readable.
const OracleCase DO_OVER_CASES[] = {
    {"walking a stem",
     Script("s.0 = 2; s.b = 'x'; s.a = 'y'; k = 'mixed Case'; s.k = 'z'; t.1 = 'other'\n"
            "s. = 'default'\n"
            "out = ''; do while RegStemDoOver('s.', 'tail'); out = out '['tail']'; end\n"
            "say 'all' out\n"
            "say 'first' RegStemDoOver('S.', 'tail') tail\n"
            "say 'other stem' RegStemDoOver('t.', 'tail') tail\n"
            "say 'back' RegStemDoOver('s.', 'tail') tail\n"
            "say 'goes on' RegStemDoOver('s.', 'tail', 'o.') tail\n"
            "say 'empty stem' RegStemDoOver('nothing.', 'tail') tail\n"
            "say 'restarts' RegStemDoOver('s.', 'tail') tail\n")},
    {"one argument", Script("call RegStemDoOver 's.'\n")},
    {"four arguments", Script("call RegStemDoOver 's.', 'v', 'o.', 'x'\n")},
};

TEST(RexxUtilStems, RegStemDoOver) {
  for (const OracleCase& c : DO_OVER_CASES)
    ExpectSameAsRegina(c);
}

// TRY takes the whole call as a string and shows an error instead of ending the script, so many
// calls fit in one. After "drop s.4" the element reads as its own name, hence the search for
// 'S.4'. With s.0 = 2, looking for '2' from index 0 tells whether the count itself can be found.
// The binary searches need the elements in ascending order: 'e' is in the middle, 'a' and 'i' are
// the ends, and 'f' falls between two elements. In "literal names", q is in reach only if b is
// replaced by X.
const OracleCase SEARCH_CASES[] = {
    {"linear", Script("s.0 = 4; s.1 = 'Apple'; s.2 = 'banana'; s.3 = 'apple pie'; s.4 = 'cherry'\n"
                      "call try \"RegStemSearch('apple', 's.')\"\n"
                      "call try \"RegStemSearch('apple', 'S.', 2)\"\n"
                      "call try \"RegStemSearch('apple', 's.', , 'C')\"\n"
                      "call try \"RegStemSearch('apple', 's.', 1, 'e')\"\n"
                      "call try \"RegStemSearch('apple', 's.', 1, 'CE')\"\n"
                      "call try \"RegStemSearch('zzz', 's.')\"\n"
                      "call try \"RegStemSearch('', 's.')\"\n"
                      "call try \"RegStemSearch('apple', 's.', 'x')\"\n"
                      "call try \"RegStemSearch('a', 's.', 1, 'xyz')\"\n"
                      "drop s.4; call try \"RegStemSearch('S.4', 's.')\"\n")},
    {"starts outside the elements", Script("s.0 = 2; s.1 = 'b'; s.2 = 'c'\n"
                                           "call try \"RegStemSearch('2', 's.', 0)\"\n"
                                           "call try \"RegStemSearch('', 's.', 0)\"\n"
                                           "call try \"RegStemSearch('', 's.', -1)\"\n"
                                           "call try \"RegStemSearch('b', 's.', -2)\"\n"
                                           "call try \"RegStemSearch('b', 's.', 3)\"\n"
                                           "call try \"RegStemSearch('zz', 's.', 9)\"\n"
                                           "s.0 = 0; call try \"RegStemSearch('b', 's.', 3)\"\n"
                                           "s.0 = -2; call try \"RegStemSearch('b', 's.', 3)\"\n"
                                           "drop s.; call try \"RegStemSearch('b', 's.', 3)\"\n"
                                           "drop s.; call try \"RegStemSearch('b', 's.')\"\n")},
    {"binary", Script("s.0 = 5; s.1 = 'a'; s.2 = 'c'; s.3 = 'e'; s.4 = 'g'; s.5 = 'i'\n"
                      "call try \"RegStemSearch('e', 's.', 1, 'SE')\"\n"
                      "call try \"RegStemSearch('i', 's.', 1, 'SE')\"\n"
                      "call try \"RegStemSearch('a', 's.', 1, 'se')\"\n"
                      "call try \"RegStemSearch('f', 's.', 1, 'SE')\"\n"
                      "call try \"RegStemSearch('E', 's.', 1, 'SE')\"\n"
                      "call try \"RegStemSearch('E', 's.', 1, 'SEC')\"\n"
                      "call try \"RegStemSearch('g', 's.', 1, 'S')\"\n"
                      "call try \"RegStemSearch('e', 's.', 4, 'SE')\"\n"
                      "call try \"RegStemSearch('c', 's.', 0, 'S')\"\n")},
    {"literal names", Script("b = 'X'; s.x.0 = 1; s.x.1 = 'q'; say RegStemSearch('q', 's.b.')\n")},
    {"one argument", Script("call RegStemSearch 'a'\n")},
    {"five arguments", Script("call RegStemSearch 'a', 's.', 1, 'C', 'x'\n")},
};

TEST(RexxUtilStems, RegStemSearch) {
  for (const OracleCase& c : SEARCH_CASES)
    ExpectSameAsRegina(c);
}

// The original finds nothing, or tails starting with a dot, in a stem
// named without its final dot.
TEST(RexxUtilStems, StemNamesWithoutTheDot) {
  // SysStem functions take a stem with or without the dot, and these two are held to the same
  // here. Both calls name the stem 's', which must lead to s.0, s.1 and s.2.
  OracleRuns runs =
      RunBoth({"search and walk",
               Script("s.0 = 2; s.1 = 'a'; s.2 = 'b'\n"
                      "say RegStemSearch('b', 's')\n"
                      "out = ''; do while RegStemDoOver('s', 'tail'); out = out '['tail']'; end\n"
                      "say out\n")});
  // 'b' is element 2. The walk also reports the tail 0, as the count is an element like the
  // others. The blank before [0] comes from joining the empty out to the first tail.
  EXPECT_EQ(runs.packed.out, "2\n [0] [1] [2]\n");
  EXPECT_EQ(runs.packed.exitStatus, 0);
}

// The double quote in s.1 and the blank and lower case in the tail 'lo w' show how values and
// names are written out. PROCEDURE hides the main variables, so the dump made inside sub is
// limited to its own. Two dumps to one file within a single SAY, read back line by line, show
// whether the second adds to the first or replaces it.
const OracleCase DUMP_CASES[] = {
    {"to standard output and to a file",
     Script("x = 'one'; s.1 = 'a\"b'; s.0 = 1; k = 'lo w'; s.k = 'v'\n"
            "say 'r=' SysDumpVariables()\n"
            "call sub\n"
            "say 'r=' SysDumpVariables('dump.txt') SysDumpVariables('dump.txt')\n"
            "do while lines('dump.txt') > 0; say '>' linein('dump.txt'); end\n"
            "exit 0\n"
            "sub: procedure\n"
            "  y = 2\n"
            "  call SysDumpVariables\n"
            "  return\n")},
    {"two arguments", Script("call SysDumpVariables 'a', 'b'\n")},
};

TEST(RexxUtilStems, SysDumpVariables) {
  for (const OracleCase& c : DUMP_CASES)
    ExpectSameAsRegina(c);
}

// The original crashes on a file it cannot open.
TEST(RexxUtilStems, SysDumpVariablesToAFileItCannotOpen) {
  // Three ways for the open to fail: an empty name, a directory that does not exist, and a name
  // that is itself a directory. The last has its own SAY, which is reached only if the script
  // survives the first two.
  OracleRuns runs = RunBoth({"unopenable",
                             Script("x = 1\n"
                                    "say SysDumpVariables('') SysDumpVariables('nodir/x')\n"
                                    "say SysDumpVariables('folder')\n"),
                             "mkdir folder"});
  EXPECT_EQ(runs.packed.out, "-1 -1\n-1\n");
  // A script that crashed after its last SAY would still have the right output, so the exit status
  // is checked as well.
  EXPECT_EQ(runs.packed.exitStatus, 0);
}

}  // namespace
