// The statements that give a polymer side or holdup volume its moments from
// the attributes of a stream: the exchanger's side from its inlet port, a
// holdup from its outlet. Each equates a moment over its scale factor with
// the stream's attribute of that moment. Both are keyed by the moment's
// fixed name ("ZMOM", "SFLOW", ...), and the model looks an element up only
// where the set of such names holds the key; where a set does not, the
// statement is left out, and the platform sees its equations missing, not a
// look-up that failed.
//
// The models write these statements under this description's numbers and
// keys, testing the sets it names, and the host reads it to name the
// statements a model left out and the keys its sets lacked: both follow one
// numbering and one set of tests.
#pragma once
#include "exchanger/main/statements.h"

namespace exchanger::moments {

// The sets the statements test besides the moments' own, by the names of
// the members that hold them: the keys of the model's scale factors, and
// the segments and catalyst sites of the model, its side and the stream.
inline constexpr const char* kScaleKeys = "POLSCALESET";
inline constexpr const char* kSegments = "SEGMENTS";
inline constexpr const char* kSites = "SITES";

// A moment as the stream carries it: the attribute's name, which also keys
// its scale factor, and the stream's set of such names that must hold it.
struct Moment {
    const char* key;
    const char* set;
};

// The statements of one form, in the order the model writes them.
enum Statement {
    kZeroth,    // the zeroth moment
    kFlows,     // the segment flows, one equation per segment
    kSecond,    // the second moment, where the model's own `second.set` holds its key
    kNoSecond,  // else the second moment as zero, which tests nothing
    kFormStatements
};

// The moments from the stream's plain attributes, or, when the model has
// catalyst sites, from its per-site attributes summed over the model's
// sites. An equation holds where the scale factors' keys hold its moment's
// key and, at each of the model's sites (once without sites), the stream's
// sites hold the site, the stream's segments the equation's segment (for
// the segment flows) and the moment's set its key. The segment flows run,
// without sites, over the segments that both the side and the model hold;
// with sites over the model's, the side's segments tested for each first.
// A holdup volume is its own side and stream.
struct Form {
    bool perSite;
    Moment zeroth, flows, second;
};
inline constexpr Form kPlain{false, {"ZMOM", "ATTS"}, {"SFLOW", "SEGATTS"}, {"SMOM", "ATTS"}};
inline constexpr Form kPerSite{true, {"SZMOM", "SITEATTS"}, {"SSFLOW", "SITESEGATTS"}, {"SSMOM", "SITEATTS"}};

// Where a model writes the statements of each form.
struct Numbers {
    kv::Block plain, perSite;
    constexpr kv::Block Of(const Form& f) const { return f.perSite ? perSite : plain; }
};

// An exchanger half's side moments: kMomentStatements of the half's
// attribute statements from kMoments, as blocks of places within them. The
// first, kFromHoldup, take the inlet holdup's own moments (zeroth, segment
// flows, second) while it is dynamic; else each form's statements follow,
// from the inlet port.
inline constexpr kv::Block kFromHoldup{0, 3};
inline constexpr kv::Block kPlainFromInlet = kFromHoldup.Then(kFormStatements);
inline constexpr kv::Block kPerSiteFromInlet = kPlainFromInlet.Then(kFormStatements);
static_assert(kPerSiteFromInlet.End() == korvel::kMoments.size, "the holdup's moments and both forms fill the side's");
constexpr kv::Block SideMoments(korvel::Half h) {
    return korvel::kMoments.In(korvel::HalfPart(korvel::kAttributeStatements, h));
}
constexpr kv::Block FromHoldup(korvel::Half h) { return kFromHoldup.In(SideMoments(h)); }
constexpr Numbers FromInlet(korvel::Half h) {
    const kv::Block side = SideMoments(h);
    return {kPlainFromInlet.In(side), kPerSiteFromInlet.In(side)};
}

// A holdup volume's, from its outlet: kHoldup in exchanger/volume/statements.h,
// which derives them from the holdup's blocks.

}  // namespace exchanger::moments
