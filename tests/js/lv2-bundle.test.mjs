// Mending the LV2 description the framework's helper writes: each fault is mended, a mended file stays as it is, and
// a file of a shape the mends do not know stops the build instead of shipping unchecked.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mendedTurtle } from '../../tools/lv2-bundle.mjs';

// The parts of the helper's files that the mends touch, as it writes them.
const DSP = `plug:bypass
\ta lv2:Parameter ;
\trdfs:label "Bypass" ;
\tlv2:maximum 1\t ;
\tlv2:portProperty lv2:enumeration , lv2:toggled ;
\tlv2:scalePoint [
\t\trdfs:label "Off" ;
\t\trdf:value 0 ;
\t] .

<https://example.org/plugin>
\tui:ui <https://example.org/plugin:UI> ;
\ta lv2:Plugin ;
\tdoap:maintainer [
\t\ta foaf:Person ;
\t\tfoaf:name "Vendor" ;
\t\tfoaf:mbox <> ;
\t] ;
`;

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
    ['ui.ttl', UI.replace('\t\tui:resize ,\n\t\topts:interface ,', '\t\topts:interface ,\n\t\tui:resize ,'),
      /opts:interface is extension data/]
  ];
  for (const [file, text, reason] of unknown) assert.throws(() => mendedTurtle(file, text), reason);
});
