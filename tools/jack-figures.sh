#!/usr/bin/env bash
# How soon the program does what its JACK and window tests check, each
# figure beside the program's aim: a replugged keyboard silent and heard
# again, the link's ports joined once the interface's program is active,
# the link's mode switch falling back to Program Change on a silent unit,
# sound back after twenty server restarts, a stream's stop, the server's
# stop right after a keyboard went, an editor helper gone with its host, a
# quit by signal with a dialog open or with the server frozen, a start after
# a start asked to end or refused by the server, the VST3 editor drawn in a
# host's window, the plug-in's answer to the page's copy and paste (the page
# gives up after 1500 ms). The tests assert only bounds that tell a working program
# from a broken one at any load (a loaded JACK server runs a new client
# seconds late); these figures are the machine's as much as the program's,
# so run this on a quiet machine, against the Release build:
#   tools/jack-figures.sh [build folder, default build]
set -euo pipefail
tools=$(dirname "$(realpath "$0")")
build=$(realpath "${1:-build}")
shm="$tools/with-private-shm.sh"
xvfb="$tools/with-xvfb.sh"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
failed=0

# figures program filter [wrapper...]: runs the test program's cases and
# prints their figures; a case that fails is named.
figures() {
  local program=$1 filter=$2
  shift 2
  if ! "$@" "$build/tests/$program" --gtest_filter="$filter" >"$out" 2>&1; then
    failed=1
    grep -E '^\[  FAILED  \] .*\(' "$out" | sed 's/^/  /' || echo "  $program did not finish"
  fi
  grep -E '^\[ figures  \]' "$out" | sed 's/^\[ figures  \] /  /' || true
}

echo "A keyboard killed with a chord held and started again:"
figures tests_app_jack 'KeyboardReplugJack.AHeldChord*' "$shm"
echo "The link's ports, opened before the interface's program was active:"
figures tests_midi_jack 'MidiPortIoJackProgramActiveLater.*' "$shm"
echo "The link's probe, its interface's program active after the ports opened:"
figures tests_plugin_jack 'LinkPortsOnDemandJack.*' "$shm"
echo "The link's mode switch on a unit that does not answer (simulated time):"
figures tests_midi 'HardwareLinkUnit.TheMusiciansSwitchOnAUnitThatDoesNotAnswer*'
echo "The MIDI output's destination restarted, and a connection removed in a patchbay:"
figures tests_app_jack 'MidiConnectionsJack.*' "$shm"
echo "The audio stream's stops, and the server's stop right after a keyboard went:"
figures tests_app_jack \
  'AudioDevicesJack.PlaysANote*:AudioDevicesJack.StopsEvery*:MidiDevicesJack.TheServerStops*' "$shm"
echo "The standalone program: server restarts, quits and starts:"
program_cases='StandaloneProgram.SurvivesTwenty*:StandaloneProgram.EndsWithinBounds*'
program_cases+=':StandaloneProgram.ASignalWhileItStarts*:StandaloneProgram.PlaysOnAServerThatRefused*'
figures tests_app_program "$program_cases" "$shm" "$xvfb" -s "-screen 0 1600x1200x24"
echo "A quit by signal while a dialog runs:"
figures tests_app_quit 'QuitBySignalTest.*' "$xvfb" -s "-screen 0 3200x2000x24"
echo "The editor helper ended with its host:"
figures tests_platform_gtk 'Cases/EditorHelperHostEnd.*' "$xvfb"
echo "The VST3 editor opened in a host's window:"
figures tests_vst3_editor 'Vst3EditorView.OpensEmbedded*' "$xvfb" -s "-screen 0 1920x1200x24"
echo "The page's copy and paste answered by the plug-in, in the standalone window and through the VST3 editor's helper:"
figures tests_app_gtk 'MainWindowEditorTest.CopyAndPaste*' "$xvfb" -s "-screen 0 3200x2000x24"
figures tests_vst3_editor_bridge 'Vst3EditorBridge.CopyAndPaste*' "$xvfb" -s "-screen 0 1920x1200x24"
echo "Load while measuring (1, 5, 15 minutes): $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$failed"
