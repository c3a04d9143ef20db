// Mending the LV2 description the framework's helper writes: each fault is mended, a mended file stays as it is, and
// a file of a shape the mends do not know stops the build instead of shipping unchecked.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mendedTurtle } from '../../tools/lv2-bundle.mjs';

// The parts of the helper's files that the mends touch, as it writes them: a continuous parameter, a toggle and a
// choice of three (its scale points at the normalised values), then the plug-in.
const FREQ = `plug:freq
\ta lv2:Parameter ;
\trdfs:label "Frequency" ;
\trdfs:range atom:Float ;
\tlv2:default 6500 ;
\tlv2:minimum 2000 ;
\tlv2:maximum 12000 .`;

const BYPASS = `plug:bypass
\ta lv2:Parameter ;
\trdfs:label "Bypass" ;
\trdfs:range atom:Float ;
\tlv2:default 0 ;
\tlv2:minimum 0 ;
\tlv2:maximum 1\t ;
\tlv2:portProperty lv2:enumeration , lv2:toggled ;
\tlv2:scalePoint [
\t\trdfs:label "Off" ;
\t\trdf:value 0 ;
\t], [
\t\trdfs:label "On" ;
\t\trdf:value 1 ;
\t] .`;

const MODE = `plug:mode
\ta lv2:Parameter ;
\trdfs:label "Reduce" ;
\tpg:group plug:paramgroup_detector ;
\trdfs:range atom:Float ;
\tlv2:default 1 ;
\tlv2:minimum 0 ;
\tlv2:maximum 2\t ;
\tlv2:portProperty lv2:enumeration ;
\tlv2:scalePoint [
\t\trdfs:label "Wideband" ;
\t\trdf:value 0 ;
\t], [
\t\trdfs:label "Split band" ;
\t\trdf:value 0.5 ;
\t], [
\t\trdfs:label "Dynamic bell" ;
\t\trdf:value 1 ;
\t] .`;

const PLUGIN = `<https://example.org/plugin>
\tui:ui <https://example.org/plugin:UI> ;
\ta lv2:Plugin ;
\tdoap:maintainer [
\t\ta foaf:Person ;
\t\tfoaf:name "Vendor" ;
\t\tfoaf:mbox <> ;
\t] ;
`;

const DSP = [FREQ, BYPASS, MODE, PLUGIN].join('\n\n');

// Two audio ports of a bus that is off by default, as the helper writes them for the full edition's key.
const KEY_PORTS = `\t] , [
\t\ta lv2:InputPort , lv2:AudioPort ;
\t\tlv2:index 2 ;
\t\tlv2:symbol "audio_in_3" ;
\t\tpg:group plug:input_group_2 ;
\t\tlv2:portProperty lv2:connectionOptional ;
\t\tlv2:designation <http://lv2plug.in/ns/ext/port-groups#left> ;
\t] , [
\t\ta lv2:InputPort , lv2:AudioPort ;
\t\tlv2:index 3 ;
\t\tlv2:symbol "audio_in_4" ;
\t\tpg:group plug:input_group_2 ;
\t\tlv2:portProperty lv2:connectionOptional ;
\t\tlv2:designation <http://lv2plug.in/ns/ext/port-groups#right> ;
`;

const UI = `<https://example.org/plugin:UI>
\tlv2:extensionData
\t\tui:idleInterface ,
\t\topts:interface ,
\t\tui:noUserResize ,
\t\tui:resize ;

\tlv2:optionalFeature
\t\tui:resize ,
\t\topts:interface ,
\t\topts:options ;
`;

test('each fault the validator finds is mended, and a second run changes nothing', () => {
  const cases = [
    ['dsp.ttl', DSP, [/\ta lv2:Plugin , doap:Project ;\n/], [/lv2:portProperty/, /foaf:mbox/]],
    // Hosts read a parameter's kind from its range: a toggle is a bool, a choice an integer whose scale points are
    // the indices a host sends for them; a continuous parameter stays as it is.
    ['dsp.ttl', DSP, [/^plug:bypass\n\ta lv2:Parameter ;\n\trdfs:label "Bypass" ;\n\trdfs:range atom:Bool ;\n/m,
      /\t\trdfs:label "Off" ;\n\t\trdf:value 0 ;\n\t\], \[\n\t\trdfs:label "On" ;\n\t\trdf:value 1 ;\n\t\] \./,
      /^plug:mode\n(?:\t[^\n]*\n){3}\trdfs:range atom:Int ;\n\tlv2:default 1 ;\n\tlv2:minimum 0 ;\n\tlv2:maximum 2\t ;\n/m,
      /"Wideband" ;\n\t\trdf:value 0 ;\n\t\], \[\n\t\trdfs:label "Split band" ;\n\t\trdf:value 1 ;\n\t\], \[\n\t\trdfs:label "Dynamic bell" ;\n\t\trdf:value 2 ;/,
      new RegExp(`^${FREQ}$`, 'm')], [/rdf:value 0\.5/, /^plug:(?:bypass|mode)\n[^.]*atom:Float/m]],
    ['dsp.ttl', DSP + KEY_PORTS, [/lv2:symbol "audio_in_3" ;\n\t\tpg:group plug:input_group_2 ;\n\t\tlv2:designation/,
      /lv2:symbol "audio_in_4" ;\n\t\tpg:group plug:input_group_2 ;\n\t\tlv2:designation/], [/connectionOptional/]],
    ['ui.ttl', UI, [/\t\topts:interface ,\n\t\tui:resize ;/, /\t\tui:resize ,\n\t\topts:options ;/], [/noUserResize/]]
  ];
  for (const [file, text, present, absent] of cases) {
    const once = mendedTurtle(file, text);
    for (const re of present) assert.match(once, re, file);
    for (const re of absent) assert.doesNotMatch(once, re, file);
    assert.equal(mendedTurtle(file, once), once, `${file} mended twice`);
  }
});

test('a file of a shape the mends do not know is refused with the reason', () => {
  const unknown = [
    ['dsp.ttl', DSP.replace('\ta lv2:Plugin ;', '\ta lv2:Plugin, lv2:DynamicsPlugin ;'), /dsp.ttl: cannot mend \(doap:maintainer/],
    // Discrete parameters whose values could not be the indices the scale points are moved to, or of a kind the
    // helper is not known to write: typing them would send hosts wrong values.
    ['dsp.ttl', DSP.replace('\tlv2:maximum 2\t ;', '\tlv2:maximum 3\t ;'), /plug:mode is a discrete parameter of a shape/],
    ['dsp.ttl', DSP.replace('\tlv2:minimum 0 ;\n\tlv2:maximum 2', '\tlv2:minimum 1 ;\n\tlv2:maximum 2'), /plug:mode is a discrete/],
    ['dsp.ttl', DSP.replace('lv2:enumeration , lv2:toggled', 'lv2:toggled'), /plug:bypass is a discrete parameter/],
    ['dsp.ttl', DSP.replace('\trdfs:range atom:Float ;\n\tlv2:default 1', '\trdfs:range atom:Double ;\n\tlv2:default 1'),
      /plug:mode is a discrete parameter/],
    ['dsp.ttl', DSP.replace(/lv2:enumeration(?: , lv2:toggled)? ;/g, 'pprop:logarithmic ;'),
      /cannot mend \(a toggle or a choice/],
    ['ui.ttl', UI.replace('\t\tui:resize ,\n\t\topts:interface ,', '\t\topts:interface ,\n\t\tui:resize ,'),
      /opts:interface is extension data/]
  ];
  for (const [file, text, reason] of unknown) assert.throws(() => mendedTurtle(file, text), reason);
});
