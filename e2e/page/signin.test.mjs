// The built page, served by tamrok-devhost, in headless Chromium: it loads without a single
// console error and, with nobody signed in, shows the sign-in screen.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startDevhost } from '../devhost/harness.mjs';
import { launchBrowser, watchProblems } from './browser.mjs';

describe('the page in Chromium through the devhost', () => {
  let devhost;
  let browser;

  before(async () => {
    devhost = await startDevhost();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await devhost?.stop();
  });

  it('loads with no console error and shows the sign-in screen', async () => {
    const page = await browser.context.newPage();
    const problems = watchProblems(page);
    const icon = page.waitForResponse((res) => new URL(res.url()).pathname === '/icon.png');

    await page.goto(`${devhost.base}/?token=${devhost.token}`, { waitUntil: 'load' });
    await page.getByRole('heading', { name: 'Welcome back' }).waitFor({ timeout: 30_000 });

    assert.equal(await page.title(), 'tamrok-desktop');
    assert.equal(await page.getAttribute('html', 'lang'), 'en');
    assert.ok(await page.getByText('Sign in to your Tamrok account').isVisible());
    // The built files: one script module and one stylesheet under assets/.
    const scripts = await page.$$eval('script[type="module"][src]', (els) => els.map((e) => e.getAttribute('src')));
    const styles = await page.$$eval('link[rel="stylesheet"]', (els) => els.map((e) => e.getAttribute('href')));
    assert.equal(scripts.length, 1);
    assert.match(scripts[0], /^\.\/assets\/[^/]+\.js$/);
    assert.equal(styles.length, 1);
    assert.match(styles[0], /^\.\/assets\/[^/]+\.css$/);
    // The theme is applied: the sign-in screen sits on the light grey page background.
    const background = await page.$eval('main', (el) => getComputedStyle(el).backgroundColor);
    assert.equal(background, 'rgb(248, 249, 251)');
    const iconResponse = await icon;
    assert.equal(iconResponse.status(), 200);
    assert.equal(iconResponse.headers()['content-type'], 'image/png');

    // The bridge answers from the page (the sign-in screen calls nothing by itself).
    const greeting = await page.evaluate(() => window.tamrok.call('Greet', 'page'));
    assert.equal(typeof greeting, 'string');

    await page.getByRole('button', { name: 'Sign up' }).click();
    await page.getByRole('heading', { name: 'Create account' }).waitFor();

    assert.deepEqual(problems, []);
    await page.close();
  });
});
