#!/usr/bin/env node
// Mends the LV2 bundle's description that the framework's helper writes after each build, so that the format's own
// validator (lv2_validate) passes it: `node tools/lv2-bundle.mjs BUNDLE`. Each mend names what the helper writes
// wrongly and what it becomes; running it again on a mended bundle changes nothing. A file in which a mend finds
// neither form was written by a helper this script does not know: the build stops here rather than ship it unchecked.
// (The framework's one-program preset in manifest.ttl is replaced by our factory presets in the preset maker.)
import { readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const MENDS = [
  {
    file: 'dsp.ttl',
    why: 'doap:maintainer and doap:release describe a project: the plug-in says it is one',
    broken: /^(\ta lv2:Plugin) ;$/m,
    mended: /^\ta lv2:Plugin , doap:Project ;$/m,
    to: '$1 , doap:Project ;'
  },
  {
    file: 'dsp.ttl',
    why: 'an empty mailbox IRI names the description file itself, not a mailbox',
    broken: /^\t\tfoaf:mbox <> ;\n/m,
    mended: /^\t\ta foaf:Person ;$/m,
    to: ''
  },
  {
    file: 'dsp.ttl',
    why: 'a toggle or a choice is written as a float parameter with port properties (which belong to ports) and, for '
      + "a choice, scale points at its normalised values (0, 0.5, 1) where the parameter's own run from 0 to the last "
      + 'index: hosts read the range, so each becomes a bool, or an integer with its scale points at the choice indices',
    broken: /^\tlv2:portProperty lv2:enumeration(?: , lv2:toggled)? ;$/m,
    mended: /^\trdfs:range atom:(?:Bool|Int) ;$/m,
    text: typedParameters
  },
  {
    file: 'dsp.ttl',
    why: "a bus the plug-in declares off by default (the full edition's key) gets optional ports, and the framework's "
      + 'wrapper copies from the null buffer a host leaves such a port on: the ports stay required (the Key setting, '
      + 'not a connection, chooses the key)',
    broken: /^\t\tlv2:portProperty lv2:connectionOptional ;\n/gm,
    mended: /^(?![\s\S]*\n\t\tlv2:portProperty lv2:connectionOptional ;\n)/,
    to: ''
  },
  {
    file: 'ui.ttl',
    why: 'ui:noUserResize is a feature (listed among the features when the editor is not resizable), not data',
    broken: /^\t\tui:noUserResize ,\n(?=\t\tui:resize ;)/m,
    mended: /^\tlv2:extensionData\n(?:\t\t(?!ui:noUserResize)[^\n]*,\n)*\t\tui:resize ;$/m,
    to: ''
  },
  {
    file: 'ui.ttl',
    why: 'opts:interface is extension data (listed there already), not a feature',
    broken: /^(\tlv2:optionalFeature\n\t\t\S+ ,)\n\t\topts:interface ,\n/m,
    mended: /^\tlv2:optionalFeature\n\t\t\S+ ,\n\t\topts:options ;$/m,
    to: '$1\n'
  }
];

// The description's parameters, each a block of its own between blank lines, with every toggle and choice typed as
// what it is. A discrete parameter of any other shape throws: the helper wrote something these mends do not know.
function typedParameters(text) {
  return text.split('\n\n').map((block) => {
    const name = /^(plug:\S+)\n\ta lv2:Parameter ;\n/.exec(block)?.[1];
    const property = /^\tlv2:portProperty (.*) ;\n/m.exec(block);
    if (!name || !property) return block;
    const plain = (key) => Number(new RegExp(`^\\tlv2:${key} (\\S+)`, 'm').exec(block)?.[1]);
    const points = block.match(/^\t\trdf:value \S+ ;$/gm) ?? [];
    const toggle = property[1] === 'lv2:enumeration , lv2:toggled';
    const choice = property[1] === 'lv2:enumeration';
    if (!/^\trdfs:range atom:Float ;$/m.test(block) || !(toggle || choice) || points.length < 2
      || plain('minimum') !== 0 || plain('maximum') !== points.length - 1 || (toggle && points.length !== 2))
      throw new Error(`dsp.ttl: ${name} is a discrete parameter of a shape the mends do not know`);
    let index = 0;
    return block.replace(property[0], '')
      .replace('\trdfs:range atom:Float ;', `\trdfs:range atom:${toggle ? 'Bool' : 'Int'} ;`)
      .replace(/^\t\trdf:value \S+ ;$/gm, () => `\t\trdf:value ${index++} ;`);
  }).join('\n\n');
}

// The file's text with every mend for it applied; throws when a mend finds neither its broken nor its mended form.
export function mendedTurtle(file, text) {
  let result = text;
  for (const mend of MENDS.filter((m) => m.file === file)) {
    mend.broken.lastIndex = 0; // a mend of every occurrence carries the flag that keeps a position between calls
    if (mend.broken.test(result)) result = mend.text ? mend.text(result) : result.replace(mend.broken, mend.to);
    else if (!mend.mended.test(result)) throw new Error(`${file}: cannot mend (${mend.why}): the text has neither form`);
  }
  return result;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const bundle = process.argv[2];
  if (!bundle) {
    console.error('usage: lv2-bundle.mjs BUNDLE');
    process.exit(2);
  }
  try {
    for (const file of new Set(MENDS.map((m) => m.file))) {
      const path = join(bundle, file);
      const text = readFileSync(path, 'utf8');
      const mended = mendedTurtle(file, text);
      if (mended !== text) writeFileSync(path, mended);
    }
  } catch (e) {
    console.error(`lv2-bundle.mjs: ${e.message}`);
    process.exit(1);
  }
}
