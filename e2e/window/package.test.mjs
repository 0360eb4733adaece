// The installed application: `cmake --install` into a staging DESTDIR under two prefixes puts
// the executable, desktop entry, icons, metainfo and manual page in their places; the desktop
// entry and metainfo validate; the .deb built from the same tree names its library packages
// and lints without errors. As root with CI=true, the .deb is also installed with apt-get,
// started from PATH under Xvfb and removed again.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { access, readFile, rm, stat } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import { clientEnv, closeProcessWindows, makeTempDir, startXvfb, waitFor, windowBin, windowsOfProcess } from './harness.mjs';

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
const buildDir = path.dirname(windowBin);
const iconSizes = [16, 22, 24, 32, 48, 64, 128, 256, 512];

const exists = (p) => access(p).then(() => true, () => false);

async function install(destdir, prefix) {
  await run('cmake', ['--install', buildDir, '--prefix', prefix], {
    env: { ...process.env, DESTDIR: destdir },
    maxBuffer: 16 << 20,
  });
  return path.join(destdir, prefix);
}

describe('package', () => {
  let work;
  let deb;

  before(async () => {
    work = await makeTempDir('tamrok-package-');
  });

  after(async () => {
    if (work) await rm(work, { recursive: true, force: true });
  });

  test('cmake --install lays everything out under any prefix and DESTDIR', async () => {
    for (const prefix of ['/usr', '/opt/tamrok-staging']) {
      const root = await install(path.join(work, 'stage'), prefix);
      const want = [
        'bin/tamrok',
        'share/applications/tamrok.desktop',
        'share/nemo/actions/tamrok-send.nemo_action',
        'share/kio/servicemenus/tamrok-send.desktop',
        'share/metainfo/app.tamrok.Tamrok.metainfo.xml',
        'share/icons/hicolor/scalable/apps/tamrok.svg',
        'share/man/man1/tamrok.1.gz',
        'share/doc/tamrok/copyright',
        'share/doc/tamrok/changelog.gz',
        ...iconSizes.map((s) => `share/icons/hicolor/${s}x${s}/apps/tamrok.png`),
      ];
      for (const rel of want) assert.ok(await exists(path.join(root, rel)), `${prefix}: ${rel}`);
      assert.ok(((await stat(path.join(root, 'bin/tamrok'))).mode & 0o111) !== 0, 'executable');
      // The test tool stays out of the installation.
      assert.equal(await exists(path.join(root, 'bin/tamrok-devhost')), false);
      // Each PNG is the size its folder says.
      for (const s of [16, 512]) {
        const file = path.join(root, `share/icons/hicolor/${s}x${s}/apps/tamrok.png`);
        const { stdout } = await run('identify', ['-format', '%wx%h', file]);
        assert.equal(stdout.trim(), `${s}x${s}`);
      }
    }
  });

  test('the desktop entry and the metainfo validate', async () => {
    const root = path.join(work, 'stage', 'usr');
    const entry = path.join(root, 'share/applications/tamrok.desktop');
    const { stdout: entryReport } = await run('desktop-file-validate', [entry]);
    assert.equal(entryReport.trim(), '');
    const text = await readFile(entry, 'utf8');
    for (const line of ['Exec=tamrok %F', 'Icon=tamrok', 'StartupWMClass=Tamrok']) {
      assert.ok(text.split('\n').includes(line), line);
    }
    // "Send with Tamrok" in Nemo and Dolphin hands the selection over the same way.
    for (const rel of ['share/nemo/actions/tamrok-send.nemo_action', 'share/kio/servicemenus/tamrok-send.desktop']) {
      const action = await readFile(path.join(root, rel), 'utf8');
      assert.ok(action.split('\n').includes('Name=Send with Tamrok'), rel);
      assert.ok(action.split('\n').includes('Exec=tamrok %F'), rel);
    }
    assert.match(text, /^Categories=.*\bNetwork;.*FileTransfer;/m);
    await run('appstreamcli', ['validate', '--no-net', path.join(root, 'share/metainfo/app.tamrok.Tamrok.metainfo.xml')]);
  });

  test('make package builds a .deb whose dependencies come from its libraries, lint-clean', async () => {
    const { stdout } = await run(path.join(repo, 'scripts/build-package'), [buildDir, path.join(work, 'deb')], {
      maxBuffer: 16 << 20,
    });
    deb = stdout.trim().split('\n').pop();
    assert.match(path.basename(deb), /^tamrok_\d+\.\d+\.\d+_[a-z0-9]+\.deb$/);
    const { stdout: info } = await run('dpkg-deb', ['--field', deb, 'Package', 'Version', 'Depends']);
    assert.match(info, /^Package: tamrok$/m);
    for (const lib of ['libgtk-3-0', 'libwebkit2gtk-4.1-0', 'libcurl4', 'libc6']) {
      assert.match(info, new RegExp(`Depends:.*\\b${lib}\\b`), lib);
    }
    const { stdout: files } = await run('dpkg-deb', ['--contents', deb]);
    assert.match(files, /\.\/usr\/bin\/tamrok$/m);
    assert.match(files, /\.\/usr\/share\/applications\/tamrok\.desktop$/m);

    // Errors and warnings fail the test (docs/window.md promises none); the informational tags
    // kept are listed there.
    const lint = await run('lintian', ['--tag-display-limit', '0', deb], { maxBuffer: 16 << 20 }).catch((err) => err);
    const report = `${lint.stdout ?? ''}${lint.stderr ?? ''}`;
    const faults = report.split('\n').filter((l) => l.startsWith('E: ') || l.startsWith('W: '));
    assert.deepEqual(faults, [], report);
  });

  const asRootInCI = process.getuid?.() === 0 && process.env.CI === 'true';
  test('as root in CI: apt-get installs it, it starts from PATH, and removes cleanly', { skip: !asRootInCI }, async () => {
    assert.ok(deb, 'the .deb was built');
    const apt = { env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' }, maxBuffer: 64 << 20 };
    await run('apt-get', ['install', '-y', '-qq', deb], apt);
    let xvfb;
    let client;
    try {
      const { stdout: where } = await run('sh', ['-c', 'command -v tamrok']);
      assert.equal(where.trim(), '/usr/bin/tamrok');
      const { stdout: version } = await run('tamrok', ['--version']);
      assert.match(version, /^tamrok \d+\.\d+\.\d+\n$/);

      xvfb = await startXvfb();
      const home = path.join(work, 'home');
      client = spawn('tamrok', [], {
        cwd: work,
        env: clientEnv(home, { DISPLAY: xvfb.display, WAYLAND_DISPLAY: undefined }),
        stdio: 'ignore',
      });
      const exited = new Promise((resolve) => client.on('exit', (code, signal) => resolve({ code, signal })));
      await waitFor('the installed window', async () => ((await windowsOfProcess(xvfb.display, client.pid)).length > 0 ? true : undefined), 60000, 200);
      assert.deepEqual(await closeProcessWindows(xvfb.display, client.pid, exited, work), { code: 0, signal: null });
      // Its folders are the XDG ones.
      assert.ok(await exists(path.join(home, '.local/share/tamrok/transfers')));
      assert.equal(await exists(path.join(home, 'AppData')), false);
    } finally {
      if (client && client.exitCode === null && client.signalCode === null) client.kill('SIGKILL');
      await xvfb?.stop();
      await run('apt-get', ['remove', '-y', '-qq', 'tamrok'], apt);
    }
    assert.equal(await exists('/usr/bin/tamrok'), false);
    assert.equal(await exists('/usr/share/applications/tamrok.desktop'), false);
  });
});
