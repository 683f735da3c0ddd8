// The exchanger's outlet links: the single, decant and multi-stream outlet
// ports fed from the side model or from the outlet holdup, the holdup's
// inlet from the side, the connections by the phase each carries, and the
// reverse-flow state.
#include "exchanger_fixture.h"

#include "duviza/port.h"

namespace kvtest {
namespace {

const Names kThree = {"WATER", "ETHANOL", "METHANE"};

// An exchanger's options (array elements given once sized), the streams
// connected to its multi-stream outlets and its single outlet ports with a
// stream.
struct Rig {
    Options user;
    Names hot, cold;  // connection names of OUTS_H and OUTS_C
    Names ports;      // of OUT_H, OUT_HWD, OUT_C, OUT_CWD
};

Options With(Options base, const Options& more) {
    for (const auto& [k, v] : more) base[k] = v;
    return base;
}

const Options kReverse = {{"GLOBALRFLOW", "true"}, {"PDRIVEN", "true"}};
const Options kHotHoldup = {{"HOTOUTMODE", "Dynamic"}};
const Options kBothHoldups = {{"HOTOUTMODE", "Dynamic"}, {"COLDOUTMODE", "dynamic"}};

class Outlets : public ExchangerTest {
protected:
    ModelPtr Make(const Rig& s, const Names& comps = kThree) {
        return MakeModel("KORVEL", s.user, comps, [&](QV_ModelType* m) {
            for (const auto& [port, names] : {std::pair{"OUTS_H", s.hot}, std::pair{"OUTS_C", s.cold}}) {
                auto* outs = dynamic_cast<QV_MULTIPORT_BaseType*>(Member(m, port));
                ASSERT_NE(outs, nullptr) << port;
                for (const auto& n : names) EXPECT_NE(outs->Connect(n.c_str()), nullptr) << n;
            }
            for (const auto& p : s.ports) {
                auto* port = dynamic_cast<QV_PortType*>(Member(m, p));
                ASSERT_NE(port, nullptr) << p;
                port->SetConnected(true);
            }
        });
    }
    static QV_Containable* Member(QV_ModelType* m, const std::string& name) {
        for (int i = 0; i < m->PropertyCount(); ++i)
            if (name == m->Property(i)->Name()) return m->Property(i);
        return nullptr;
    }
    // The equations of a group in emission order, "QV_Eqn" left out and a
    // run of one name written name*count. The exchanger is the first object
    // set up, so its group base is 0.
    static std::string Block(QV_ModelType* m, int group) {
        std::vector<std::string> names;
        for (const auto& e : m->Record().equations)
            if (e.group == group) names.push_back(e.name.substr(6));
        std::string out;
        for (size_t i = 0; i < names.size();) {
            size_t j = i;
            while (j < names.size() && names[j] == names[i]) ++j;
            (out += out.empty() ? "" : " ") += names[i];
            if (j - i > 1) (out += '*') += std::to_string(j - i);
            i = j;
        }
        return out;
    }
    static std::string Trace(const Rig& s) {
        std::string t;
        for (const auto& [k, v] : s.user) t += k + "=" + v + " ";
        for (const auto& n : s.hot) t += "hot:" + n + " ";
        for (const auto& n : s.cold) t += "cold:" + n + " ";
        for (const auto& p : s.ports) t += p + " ";
        return t;
    }
};

// The statements each case emits, per group: holdup and direct cases, the
// phases of the connections, the connected ports, reverse flow. Components
// WATER, ETHANOL and METHANE give each composition link three equations.
TEST_F(Outlets, OptionsAndConnectionsSelectTheirStatements) {
    struct Case {
        Rig setup;
        const char* hot;   // group 331
        const char* cold;  // group 333
    } cases[] = {
        // Nothing connected, no holdup: no outlet link.
        {{}, "", ""},
        {{{}, {"S1"}, {"S2"}, {"OUT_H", "OUT_HWD"}},
         "137 138 139 140*3 141 142 143 144 145 146 147*3 148 149 150 159 160 161 162*3 163 164 165 166",
         "383 384 385 386*3 387 388 389 390"},
        // The holdup cases: its volume, the ports, the connections in the
        // order they were made, its inlet from the side, then the reverse
        // state (none for a free-water connection). The cold "Mixed" links
        // of a holdup come in their own order.
        {{With(With(kBothHoldups, kReverse),
               {{"HOTOUTVALIDPHASE(S1)", "Liquid1"}, {"HOTOUTVALIDPHASE(S3)", "Free Water"}}),
          {"S1", "S3"},
          {"S2"},
          {"OUT_H"}},
         "38 41 42 43 44*3 45 46 47 103 104 105*3 106 107 108 109 110 55 56 57 58*3 59 60 61 62 119 120 121 122 123*3 "
         "124 125 126 127*3 128 129 130 131*3 132 133 134 135*3 136",
         "262 287 288 289*3 290 291 292 293 294 343 344 345 346 347*3 348 353 354 355*3 356 357 358 359*3 360"},
        {{With(kHotHoldup, {{"EQHEATCAP", "Yes"}}), {}, {}, {"OUT_HWD", "OUT_C"}},
         "38 39 40 48 49 50 51*3 52 53 54 119 120 121 122 123*3 124",
         "361 362 363 364*3 365 366 367"},
        // A holdup's vapour without a flash to take its composition from,
        // and its liquid with neither decant nor a flash.
        {{With(kHotHoldup, {{"HOTVALIDPHASES", "Vapor-Only"}, {"HOTOUTVALIDPHASE(S1)", "vapor"}}), {"S1"}, {}, {}},
         "38 71 72 77 78 79 80 81 119 120 121 122 123*3 124",
         ""},
        {{With(kHotHoldup, {{"HOTVALIDPHASES", "Liquid-Only"}, {"HOTOUTVALIDPHASE(S1)", "Liquid"}}), {"S1"}, {}, {}},
         "38 99 100 101 102 119 120 121 122 123*3 124",
         ""},
        // The side's vapour and liquid by its valid phases and options.
        {{{{"HOTVALIDPHASES", "Vapor-Only"}, {"HOTOUTVALIDPHASE(S1)", "Vapor"}, {"HOTOUTVALIDPHASE(S2)", "Liquid"}},
          {"S1", "S2"},
          {},
          {}},
         "167 176 177 178 179 180 199 200 201 202",
         ""},
        {{{{"HOTOUTVALIDPHASE(S1)", "Vapor"}, {"HOTOUTVALIDPHASE(S2)", "Liquid"}}, {"S1", "S2"}, {}, {}},
         "167 168 169*3 176 177 178 179 180 185 186 187*3 190 199 200 201 202",
         ""},
        {{{{"COLDVALIDPHASES", "Vapor-Liquid-Liquid"},
           {"COLDOUTVALIDPHASE(S1)", "Vapor"},
           {"COLDOUTVALIDPHASE(S2)", "Liquid"}},
          {},
          {"S1", "S2"},
          {}},
         "",
         "391 396 397*3 400 401 402 403 404 415 416 417*3 418 423 424 425 426"},
        {{{{"COLDVALIDPHASES", "Vapor-Liquid-FreeWater"},
           {"COLDOUTVALIDPHASE(S1)", "Vapor"},
           {"COLDOUTVALIDPHASE(S2)", "Liquid"}},
          {},
          {"S1", "S2"},
          {}},
         "",
         "391 398 399*3 400 401 402 403 404 419 420 421*3 422 423 424 425 426"},
        // Decanted liquid 1 whatever the valid phases.
        {{{{"HOTSIDE.DECANT", "true"}, {"HOTVALIDPHASES", "Vapor-Liquid-Liquid"}, {"HOTOUTVALIDPHASE(S2)", "Liquid"}},
          {"S2"},
          {},
          {}},
         "181 182 183*3 184 199 200 201 202",
         ""},
        {{{{"HOTOUTVALIDPHASE(S1)", "Liquid1"},
           {"HOTOUTVALIDPHASE(S2)", "LIQUID2"},
           {"HOTOUTVALIDPHASE(S3)", "free water"}},
          {"S1", "S2", "S3"},
          {},
          {}},
         "203 204 205*3 206 207 208 209 210 211 212 213*3 214 215 216 217 218 151 152 153 154*3 155 156 157 158",
         ""},
        // Reverse flow in the direct case: the single port, then each
        // connection but the free-water one.
        {{With(kReverse, {{"HOTOUTVALIDPHASE(S2)", "Free Water"}}), {"S1", "S2"}, {}, {"OUT_H"}},
         "137 138 139 140*3 141 142 143 159 160 161 162*3 163 164 165 166 151 152 153 154*3 155 156 157 158 219 220 "
         "221*3 222 223 224 225*3 226",
         ""},
        // Reverse flow needs the model pressure driven too.
        {{{{"GLOBALRFLOW", "true"}}, {"S1"}, {}, {"OUT_H"}},
         "137 138 139 140*3 141 142 143 159 160 161 162*3 163 164 165 166",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Trace(c.setup));
        auto m = Make(c.setup);
        ASSERT_TRUE(m);
        EXPECT_EQ(Block(m.get(), 331), c.hot);
        EXPECT_EQ(Block(m.get(), 333), c.cold);
        ExpectHealthy(m.get());
    }
}

// The residuals: receiver minus source, phase flows of the side as its
// flow times a fraction, molar volumes as the integer 1 over a density, the
// two liquids mixed as flow-weighted sums, the slip fixed at one.
TEST_F(Outlets, LinksEmitTheirStreams) {
    const std::string s1 = "OUTS_H.CONNECTION(S1).";
    const std::string s2 = "OUTS_C.CONNECTION(S2).";
    const Rig direct{{}, {"S1"}, {"S2"}, {"OUT_H", "OUT_HWD", "OUT_C"}};
    // A connected decant port has the side decant its free water, so the
    // phase cases go without one.
    const Rig side{{}, {"S1"}, {"S2"}, {"OUT_H", "OUT_C"}};
    const Rig holdups{With(kBothHoldups, {{"EQHEATCAP", "Yes"}}), {"S1"}, {"S2"}, {"OUT_H"}};
    auto phase = [](Rig s, const std::string& p) {
        s.user["HOTOUTVALIDPHASE(S1)"] = p;
        return s;
    };
    auto options = [](Rig s, const Options& more) {
        s.user = With(s.user, more);
        return s;
    };
    const Rig vll = options(phase(side, "Liquid"), {{"HOTVALIDPHASES", "Vapor-Liquid-Liquid"}});
    const Rig vlfw = options(phase(holdups, "Liquid"), {{"HOTVALIDPHASES", "Vapor-Liquid-FreeWater"}});
    struct Case {
        Rig setup;
        const char* name;
        std::string stream;
    } cases[] = {
        {direct, "QV_Eqn137", "Minus OUT_H.F HOTSIDE.OUT_P_F"},
        {direct, "QV_Eqn140", "Minus OUT_H.Z(WATER) HOTSIDE.OUT_P_Z(WATER)"},
        {direct, "QV_Eqn147", "Minus OUT_HWD.Z(WATER) HOTSIDE.OUT_WD_Z(WATER)"},
        {direct, "QV_Eqn150", "Minus OUT_HWD.V HOTSIDE.OUT_WD_V"},
        {direct, "QV_Eqn165", "Minus " + s1 + "V HOTSIDE.OUT_P_V"},
        {direct, "QV_Eqn166", "Plus r-1 " + s1 + "SLIP"},
        {direct, "QV_Eqn361", "Minus OUT_C.F COLDSIDE.OUT_P_F"},
        {direct, "QV_Eqn386", "Minus " + s2 + "Z(WATER) COLDSIDE.OUT_P_Z(WATER)"},
        {phase(side, "Free Water"), "QV_Eqn151", "Minus " + s1 + "F HOTSIDE.OUT_WD_F"},
        {phase(side, "Vapor"), "QV_Eqn167", "Minus " + s1 + "F Times HOTSIDE.F HOTSIDE.VF"},
        {phase(side, "Vapor"), "QV_Eqn168", "Minus " + s1 + "H HOTSIDE.PFLASH2(1).HV"},
        {phase(side, "Vapor"), "QV_Eqn169", "Minus " + s1 + "Z(WATER) HOTSIDE.PFLASH2(1).Y(WATER)"},
        {phase(side, "Vapor"), "QV_Eqn176", "Minus " + s1 + "V Divide i1 HOTSIDE.RHOV"},
        {phase(side, "Vapor"), "QV_Eqn177", "Minus " + s1 + "T HOTSIDE.OUT_P_T"},
        {phase(side, "Liquid"), "QV_Eqn185", "Minus " + s1 + "F Times HOTSIDE.F HOTSIDE.LF"},
        {phase(side, "Liquid"), "QV_Eqn186", "Minus " + s1 + "H HOTSIDE.PFLASH2(1).HL"},
        {phase(side, "Liquid"), "QV_Eqn187", "Minus " + s1 + "Z(WATER) HOTSIDE.PFLASH2(1).X(WATER)"},
        {vll, "QV_Eqn191", "Minus " + s1 + "F Plus Times HOTSIDE.F HOTSIDE.LF1 Times HOTSIDE.F HOTSIDE.LF2"},
        {vll, "QV_Eqn192",
         "Minus Times " + s1 + "F " + s1 +
             "H Plus Times Times HOTSIDE.F HOTSIDE.LF1 HOTSIDE.PFLASH3(1).HL1 Times Times HOTSIDE.F HOTSIDE.LF2 "
             "HOTSIDE.PFLASH3(1).HL2"},
        {vll, "QV_Eqn193",
         "Minus Times " + s1 + "F " + s1 +
             "Z(WATER) Plus Times Times HOTSIDE.F HOTSIDE.LF1 HOTSIDE.PFLASH3(1).X1(WATER) Times Times HOTSIDE.F "
             "HOTSIDE.LF2 HOTSIDE.PFLASH3(1).X2(WATER)"},
        {vll, "QV_Eqn194",
         "Minus Times " + s1 + "F " + s1 +
             "V Plus Divide Times HOTSIDE.F HOTSIDE.LF1 HOTSIDE.RHOL1 Divide Times HOTSIDE.F HOTSIDE.LF2 "
             "HOTSIDE.RHOL2"},
        {phase(side, "Liquid2"), "QV_Eqn211", "Minus " + s1 + "F Times HOTSIDE.F HOTSIDE.LF2"},
        {phase(side, "Liquid2"), "QV_Eqn213", "Minus " + s1 + "Z(WATER) HOTSIDE.X2(WATER)"},
        {phase(side, "Liquid2"), "QV_Eqn214", "Minus " + s1 + "V Divide i1 HOTSIDE.RHOL2"},
        {holdups, "QV_Eqn38", "Minus VOLOUTHOT HOTOUTVOL(1).VOL"},
        {holdups, "QV_Eqn39", "Minus EQUIPCP HOTOUTVOL(1).EQUIPCP"},
        {holdups, "QV_Eqn40", "Minus MASSOUTHOT HOTOUTVOL(1).EQUIPMASS"},
        {holdups, "QV_Eqn264", "Minus MASSOUTCOLD COLDOUTVOL(1).EQUIPMASS"},
        {holdups, "QV_Eqn41", "Minus OUT_H.F HOTOUTVOL(1).OUT_P_F"},
        {holdups, "QV_Eqn66", "Minus " + s1 + "Z(WATER) HOTOUTVOL(1).OUT_P_Z(WATER)"},
        {holdups, "QV_Eqn120", "Minus HOTSIDE.OUT_P_P HOTOUTVOL(1).IN_F_P"},
        {holdups, "QV_Eqn123", "Minus HOTSIDE.OUT_P_Z(WATER) HOTOUTVOL(1).IN_F_Z(WATER)"},
        {holdups, "QV_Eqn288", "Minus " + s2 + "H COLDOUTVOL(1).OUT_P_H"},
        {holdups, "QV_Eqn290", "Minus " + s2 + "V COLDOUTVOL(1).OUT_P_V"},
        {holdups, "QV_Eqn291", "Minus " + s2 + "T COLDOUTVOL(1).OUT_P_T"},
        {holdups, "QV_Eqn344", "Minus COLDSIDE.OUT_P_P COLDOUTVOL(1).IN_F_P"},
        {phase(holdups, "Vapor"), "QV_Eqn71", "Minus " + s1 + "F HOTOUTVOL(1).FV_OUT"},
        {phase(holdups, "Vapor"), "QV_Eqn72", "Minus " + s1 + "H HOTOUTVOL(1).HV"},
        {phase(holdups, "Vapor"), "QV_Eqn73", "Minus " + s1 + "Z(WATER) HOTOUTVOL(1).PFLASH2(1).Y(WATER)"},
        {phase(holdups, "Vapor"), "QV_Eqn77", "Minus " + s1 + "V Divide i1 HOTOUTVOL(1).RHOV"},
        {phase(holdups, "Liquid"), "QV_Eqn86", "Minus " + s1 + "F HOTOUTVOL(1).FL_OUT"},
        {phase(holdups, "Liquid"), "QV_Eqn88", "Minus " + s1 + "Z(WATER) HOTOUTVOL(1).PFLASH2(1).X(WATER)"},
        {vlfw, "QV_Eqn95", "Minus " + s1 + "F Plus HOTOUTVOL(1).FL1_OUT HOTOUTVOL(1).FL2_OUT"},
        {vlfw, "QV_Eqn96",
         "Minus Times " + s1 + "F " + s1 +
             "H Plus Times HOTOUTVOL(1).FL1_OUT HOTOUTVOL(1).HL1 Times HOTOUTVOL(1).FL2_OUT HOTOUTVOL(1).HL2"},
        {vlfw, "QV_Eqn97",
         "Minus Times " + s1 + "F " + s1 +
             "Z(WATER) Plus Times HOTOUTVOL(1).FL1_OUT HOTOUTVOL(1).PFLASH2W(1).X1(WATER) Times HOTOUTVOL(1).FL2_OUT "
             "HOTOUTVOL(1).PFLASH2W(1).X2(WATER)"},
        {vlfw, "QV_Eqn98",
         "Minus Times " + s1 + "F " + s1 +
             "V Plus Divide HOTOUTVOL(1).FL1_OUT HOTOUTVOL(1).RHOL1 Divide HOTOUTVOL(1).FL2_OUT HOTOUTVOL(1).RHOL2"},
        {phase(holdups, "Liquid1"), "QV_Eqn103", "Minus " + s1 + "F HOTOUTVOL(1).FL1_OUT"},
        {phase(holdups, "Liquid1"), "QV_Eqn105", "Minus " + s1 + "Z(WATER) HOTOUTVOL(1).X1(WATER)"},
        {phase(holdups, "Liquid1"), "QV_Eqn106", "Minus " + s1 + "V Divide i1 HOTOUTVOL(1).RHOL1"},
        {phase(holdups, "Liquid1"), "QV_Eqn110", "Plus r-1 " + s1 + "SLIP"},
        // Under true components the electrolyte flash gives the liquid
        // composition: with salts from the holdup, without from the side.
        {options(phase(holdups, "Liquid"), {{"HOTOUTVOL(1).TRUECOMPS", "Yes"}}), "QV_Eqn89",
         "Minus " + s1 + "Z(WATER) HOTOUTVOL(1).PEFLASH2(1).XS(WATER)"},
        {options(phase(side, "Liquid"), {{"HOTSIDE.TRUECOMPS", "Yes"}}), "QV_Eqn189",
         "Minus " + s1 + "Z(WATER) HOTSIDE.PEFLASH2(1).X(WATER)"},
        {options(phase(side, "Vapor"), {{"HOTSIDE.TRUECOMPS", "Yes"}}), "QV_Eqn170",
         "Minus " + s1 + "H HOTSIDE.PEFLASH2(1).HV"},
        {options(holdups, kReverse), "QV_Eqn125", "Minus OUT_H.TREV HOTOUTVOL(1).OUT_P_TREV"},
        {options(holdups, kReverse), "QV_Eqn131", "Minus " + s1 + "ZREV(WATER) HOTOUTVOL(1).OUT_P_ZREV(WATER)"},
        {options(holdups, kReverse), "QV_Eqn136", "Minus HOTSIDE.OUT_P_AVREV HOTOUTVOL(1).IN_F_AVREV"},
        {options(side, kReverse), "QV_Eqn221", "Minus OUT_H.ZREV(WATER) HOTSIDE.OUT_P_ZREV(WATER)"},
        {options(side, kReverse), "QV_Eqn443", "Minus OUT_C.TREV COLDSIDE.OUT_P_TREV"},
        {options(side, kReverse), "QV_Eqn450", "Minus " + s2 + "AVREV COLDSIDE.OUT_P_AVREV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + Trace(c.setup));
        auto m = Make(c.setup);
        ASSERT_TRUE(m);
        const QV_RecEquation* eq = nullptr;
        for (const auto& e : m->Record().equations)
            if (!eq && e.name == c.name) eq = &e;
        ASSERT_NE(eq, nullptr);
        EXPECT_EQ(StreamText(m.get(), eq->tokens), c.stream);
    }
}

// Every phase on both halves, from the side and from the holdups, with
// reverse flow and true components: the passes mirror each other and the
// streams are sound with no, one and three components, and every
// composition link runs over the components.
TEST_F(Outlets, EveryCaseStaysHealthyOverTheComponents) {
    const Names all = {"S1", "S2", "S3", "S4", "S5", "S6"};
    Options phases;
    const char* kinds[] = {"Free Water", "Mixed", "Vapor", "Liquid", "Liquid1", "Liquid2"};
    for (size_t i = 0; i < all.size(); ++i) {
        phases["HOTOUTVALIDPHASE(" + all[i] + ")"] = kinds[i];
        phases["COLDOUTVALIDPHASE(" + all[i] + ")"] = kinds[i];
    }
    const Names ports = {"OUT_H", "OUT_HWD", "OUT_C", "OUT_CWD"};
    const Options variants[] = {
        {},
        kBothHoldups,
        With(kReverse, {{"HOTOUTMODE", "Dynamic"},
                        {"HOTVALIDPHASES", "Vapor-Liquid-Liquid"},
                        {"COLDVALIDPHASES", "Vapor-Liquid-FreeWater"}}),
        With(kBothHoldups, {{"HOTVALIDPHASES", "Vapor-Liquid-FreeWater"},
                            {"COLDVALIDPHASES", "Vapor-Liquid-Liquid"},
                            {"COLDSIDE.TRUECOMPS", "Yes"},
                            {"HOTOUTVOL(1).TRUECOMPS", "Yes"}}),
        {{"HOTSIDE.TRUECOMPS", "Yes"}, {"COLDSIDE.DECANT", "true"}},
    };
    for (const auto& v : variants) {
        for (const Names& comps : {Names{}, Names{"WATER"}, kThree}) {
            const Rig s{With(With(kReverse, phases), v), all, all, ports};
            SCOPED_TRACE(testing::Message() << Trace(s) << comps.size() << " components");
            auto m = Make(s, comps);
            ASSERT_TRUE(m);
            ExpectHealthy(m.get());
            // The hot port's and the cold connections' composition links.
            const bool hotHoldup = v.count("HOTOUTMODE") > 0;
            int hot = 0, cold = 0;
            for (const auto& e : m->Record().equations) {
                hot += e.name == (hotHoldup ? "QV_Eqn44" : "QV_Eqn140");
                cold += e.name == (v.count("COLDOUTMODE") ? "QV_Eqn289" : "QV_Eqn386");
            }
            EXPECT_EQ(hot, static_cast<int>(comps.size()));
            EXPECT_EQ(cold, static_cast<int>(comps.size()));
        }
    }
}

}  // namespace
}  // namespace kvtest
