// Loads page scripts the way the page does: their text evaluated as classic
// scripts in one fresh global, whose function declarations become globals.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const ROOT = fileURLToPath(new URL('../../../', import.meta.url));

export function pageScripts(...paths) {
  const context = vm.createContext({});
  for (const path of paths) {
    vm.runInContext(readFileSync(ROOT + path, 'utf8'), context, { filename: path });
  }
  return context;
}
