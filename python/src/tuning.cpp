// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// zentak.tuning: the keypad tuning arithmetic of zentak/tuning.h, the same
// that zentak tune suggest uses, for recordings made in Python.
#include <pybind11/stl.h>

#include <string>

#include "python/src/binding.h"
#include "zentak/tuning.h"

namespace zentak_python {

namespace t = zentak::tuning;

namespace {

// Builds the tuning submodule, a thin layer that turns Python values into the structs of
// zentak::tuning, calls its functions and hands the results back. Readings come in as Samples,
// checked here, or as CSV text, and either way become a Recording. suggest reduces a Recording to
// a Suggestion, which holds a ChannelReport per channel, each with a Noise for its untouched
// readings. The structs are bound with read-only attributes, so a script that wants other values
// builds a new object. Bad touching values and unreadable CSV text reach Python as ValueError.
t::Sample make_sample(double ms, const std::array<uint16_t, t::channels> &deltas, int touching) {
    // Both ends are allowed: -1 and 8 pass, -2 and 9 raise. The deltas need no check of their own,
    // because pybind11 refuses a list of the wrong length or a value outside uint16_t with a
    // TypeError before this runs. The message spells out 8, so it has to change along with
    // t::channels.
    if (touching < -1 || touching > t::channels)
        throw py::value_error("Sample: touching is -1 (settling), 0 (hands off) or a key 1 to 8");
    // The values go in by position, so this order must follow the order of Sample's members.
    return {ms, deltas, touching};
}

// A Recording, or any sequence of Samples.
t::Recording as_recording(const py::object &source, unsigned timebase) {
    // A Recording brings its own scan period, and the timebase argument is ignored for it:
    // suggest(rec, timebase=20) on a Recording built with 10 still works with 10.
    if (py::isinstance<t::Recording>(source)) return source.cast<t::Recording>();
    t::Recording r;
    r.timebase = timebase;
    // Accepts whatever Python can iterate, a generator included, and keeps its order. An item that
    // is no Sample makes cast throw, which ends the call with no partial result. An empty sequence
    // gives a Recording without samples.
    for (const py::handle item : source) r.samples.push_back(item.cast<t::Sample>());
    return r;
}

}  // namespace

// Each class is registered before the classes and functions that mention it. pybind11 writes the
// signatures into the docstrings at the moment of def, and a type not yet registered would show
// there under its C++ name.
void bind_tuning(py::module_ &m) {
    py::module_ tuning = m.def_submodule(
        "tuning",
        "Keypad tuning: the noise and signal of each channel in a recording of deltas, and the "
        "trigger, hysteresis and debounce that keep touches and noise apart on every channel "
        "(the arithmetic of zentak tune suggest).");
    // Converted once, while the submodule is set up. Assigning to it from Python does not change
    // the limit the C++ code uses.
    tuning.attr("SNR_PASS") = t::snr_pass;

    // The constructor runs through make_sample, so its range check applies to Samples made in
    // Python, and as the fields are read-only a checked Sample stays within range.
    py::class_<t::Sample>(tuning, "Sample", "One reading of the eight deltas.")
        .def(py::init(&make_sample), py::arg("ms"), py::arg("deltas"), py::arg("touching") = 0,
             "ms since the recording began; deltas, eight values 0 to 65535; touching: 0 hands "
             "off, 1 to 8 the key being touched, -1 settling (left out).")
        .def_readonly("ms", &t::Sample::ms, "Milliseconds since the recording began.")
        .def_readonly("deltas", &t::Sample::deltas, "The eight deltas, channel 1 first.")
        .def_readonly("touching", &t::Sample::touching,
                      "0 hands off, 1 to 8 the key touched, -1 settling.");

    // The constructor neither sorts nor checks the samples, so the caller has to pass them in time
    // order. The default timebase equals that of suggest below; keep the two alike, or a plain
    // list and a Recording made from that list would be judged with different scan periods.
    py::class_<t::Recording>(tuning, "Recording", "Samples and the module's scan period.")
        .def(py::init([](std::vector<t::Sample> samples, unsigned timebase) {
                 t::Recording r;
                 // The parameter is already this function's own vector, converted from the Python
                 // list, so moving it saves a second copy of the samples.
                 r.samples = std::move(samples);
                 r.timebase = timebase;
                 return r;
             }),
             py::arg("samples"), py::arg("timebase") = 10)
        .def_readonly("samples", &t::Recording::samples, "The samples, in time order.")
        .def_readonly("timebase", &t::Recording::timebase,
                      "The module's scan period in ms (its timebase setting).")
        .def_property_readonly(
            "keys",
            [](const t::Recording &r) {
                // RecordedKey is not bound as a class here, so each key goes out as a plain tuple:
                // code 3 at 1250 ms reads as (1250.0, 3). The list is built anew on each access,
                // and changing it leaves the Recording as it was.
                std::vector<std::pair<double, int>> keys;
                for (const t::RecordedKey &k : r.keys) keys.emplace_back(k.ms, k.code);
                return keys;
            },
            "The keys decoded while recording, (ms, code), with the settings of then.");

    // Serves both as the result of noise() and as ChannelReport.rest. In rest the peak-to-peak has
    // the drift taken out while max has not, so max less peak_to_peak is not the lowest reading
    // there.
    py::class_<t::Noise>(tuning, "Noise", "Mean, standard deviation and peak-to-peak.")
        .def_readonly("mean", &t::Noise::mean, "The mean.")
        .def_readonly("sd", &t::Noise::sd, "The standard deviation.")
        .def_readonly("peak_to_peak", &t::Noise::peak_to_peak, "Highest less lowest.")
        .def_readonly("max", &t::Noise::max, "The highest.");

    // Has no constructor in Python; the reports come from suggest, inside a Suggestion. Unlike the
    // stored fields, verdict calls a C++ method each time it is read.
    py::class_<t::ChannelReport>(tuning, "ChannelReport", "What a recording says of a channel.")
        .def_readonly("channel", &t::ChannelReport::channel, "1 to 8.")
        .def_readonly("rest_samples", &t::ChannelReport::rest_samples, "Samples hands off.")
        .def_readonly("rest", &t::ChannelReport::rest,
                      "The untouched delta: mean and max as read, sd and peak-to-peak after "
                      "the drift is taken out.")
        .def_readonly("drift", &t::ChannelReport::drift,
                      "How far the untouched delta's one-second means wandered.")
        .def_readonly("touched", &t::ChannelReport::touched, "Its touch is in the recording.")
        .def_readonly("touch_level", &t::ChannelReport::touch_level, "The delta while touched.")
        .def_readonly("touch_low", &t::ChannelReport::touch_low,
                      "The lower end of it (a tenth of the touch's readings lie below).")
        .def_readonly("signal", &t::ChannelReport::signal, "The touch above the untouched mean.")
        .def_readonly("snr", &t::ChannelReport::snr, "signal / rest.sd; 5 or more passes.")
        .def_readonly("crosstalk", &t::ChannelReport::crosstalk,
                      "The highest delta other keys' touches give it.")
        .def_readonly("crosstalk_into", &t::ChannelReport::crosstalk_into,
                      "The channels this key's touch lifts by a quarter of their own touch.")
        .def_readonly("press_margin", &t::ChannelReport::press_margin,
                      "How far its touch stays above the trigger.")
        .def_readonly("release_margin", &t::ChannelReport::release_margin,
                      "How far its untouched readings stay below the release level.")
        .def_readonly("verdicts", &t::ChannelReport::verdicts,
                      "'pass', 'weak', 'noisy', 'crosstalk into N', 'not touched'.")
        .def_property_readonly("verdict", &t::ChannelReport::verdict,
                               "The verdicts joined with ', '.");

    // Read found before the settings: when it is False, why holds the reason. weakest counts
    // channels from 1, which leaves 0 free to mean none.
    py::class_<t::Suggestion>(tuning, "Suggestion", "The settings a recording calls for.")
        .def_readonly("found", &t::Suggestion::found, "One trigger serves every channel.")
        .def_readonly("trigger", &t::Suggestion::trigger, "The trigger setting.")
        .def_readonly("hysteresis", &t::Suggestion::hysteresis, "The hyst setting.")
        .def_readonly("debounce", &t::Suggestion::debounce, "The debounce setting, in scans.")
        .def_readonly("weakest", &t::Suggestion::weakest, "The weakest key, 0 when none.")
        .def_readonly("weakest_level", &t::Suggestion::weakest_level, "Its touch's delta.")
        .def_readonly("press_margin", &t::Suggestion::press_margin,
                      "The smallest of the channels' press margins.")
        .def_readonly("release_margin", &t::Suggestion::release_margin,
                      "The smallest of the channels' release margins.")
        .def_readonly("false_keys_per_hour", &t::Suggestion::false_keys_per_hour,
                      "False keys the noise may give with this debounce.")
        .def_readonly("why", &t::Suggestion::why, "Why nothing was found, or ''.")
        .def_readonly("notes", &t::Suggestion::notes, "What else the numbers say.")
        .def_readonly("channels", &t::Suggestion::channels, "A ChannelReport per channel.");

    tuning.def(
        "suggest",
        [](const py::object &source, unsigned timebase) {
            // The source is converted in full before the arithmetic starts, so a wrong item raises
            // its error with nothing calculated.
            return t::suggest(as_recording(source, timebase));
        },
        py::arg("recording"), py::arg("timebase") = 10,
        "The trigger, hysteresis and debounce for a Recording or a sequence of Samples "
        "(timebase: the scan period in ms, for a sequence).");
    // Takes the text itself, not a path; opening and reading the file is up to the script.
    tuning.def(
        "parse_recording",
        [](const std::string &csv) {
            t::Recording r;
            std::string error;
            // The C++ parser reports failure by its return value and a message. Throwing here
            // drops r, so Python does not get a partly filled Recording.
            if (!t::parse_recording(csv, r, error)) throw py::value_error(error);
            return r;
        },
        py::arg("csv"),
        "A Recording from the text of a zentak tune record file (or a monitor --csv file); "
        "ValueError naming the line when it is none.");
    tuning.def(
        "noise", [](const std::vector<double> &values) { return t::noise_of(values); },
        py::arg("values"), "Mean, standard deviation and peak-to-peak of the values.");
    tuning.def("snr", &t::snr, py::arg("signal"), py::arg("noise_sd"),
               "signal / noise_sd, the noise at least a count's rounding.");
}

}  // namespace zentak_python
