// Runs axe-core inside a page and reports what it finds. axe is evaluated through the DevTools
// protocol, so the page's Content-Security-Policy (which refuses inline scripts) does not stop it.
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
let axeSource;

/** Impacts that fail a run; "minor" and "moderate" findings are reported but let it pass. */
export const failingImpacts = new Set(['serious', 'critical']);

const options = {
  // Every rule axe runs by default (WCAG 2.0/2.1 A and AA plus best practices), and this one,
  // which axe still marks experimental: a control's name must contain its visible text.
  rules: { 'label-content-name-mismatch': { enabled: true } },
  resultTypes: ['violations'],
};

async function ensureAxe(page) {
  axeSource ??= await readFile(require.resolve('axe-core/axe.min.js'), 'utf8');
  if (await page.evaluate(() => typeof window.axe === 'object')) return;
  await page.evaluate(axeSource);
}

/**
 * axe's violations on the page as it is now, each reduced to what a reader of a failed test
 * needs: rule, impact, and the nodes with axe's summary of what is wrong with each.
 */
export async function audit(page) {
  await ensureAxe(page);
  const result = await page.evaluate((opts) => window.axe.run(document, opts), options);
  return result.violations.map((v) => ({
    id: v.id,
    impact: v.impact,
    help: v.help,
    nodes: v.nodes.map((n) => ({ target: n.target.join(' '), summary: n.failureSummary, html: n.html })),
  }));
}

/** The violations that fail a run. */
export function failing(violations) {
  return violations.filter((v) => failingImpacts.has(v.impact));
}

/** One line per rule and node, for an assertion message or a diagnostic. */
export function describe(violations) {
  return violations
    .flatMap((v) =>
      v.nodes.map((n) => `${v.impact} ${v.id} (${v.help}): ${n.target}\n    ${n.html}\n    ${(n.summary ?? '').replaceAll('\n', '\n    ')}`),
    )
    .join('\n');
}
