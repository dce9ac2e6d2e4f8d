// Bad input on the front: each mistaken command prints one "error:" line
// naming the problem and the program goes on; a bad command line ends the
// program with status 2 and a message naming the file or option, before
// anything is written under the home.
import fs from 'node:fs';
import path from 'node:path';

export default async function (j) {
  await j.launch([], { camera: null });
  const mistakes = [
    ['bogus', /^error: unknown command "bogus"; commands: .*\bhelp\b/],
    ['tap Nowhere', /^error: nothing to tap named "Nowhere"; candidates: /],
    ['type nofield some text', /^error: no field named "nofield" on this screen$/],
    ['open just words', /^error: open takes a link \(scheme:\.\.\.\), not "just words"$/],
    ['open halvane://unknown?x=1', /^error: link refused: halvane:\/\/unknown\?x=1$/],
    ['open halvane://form?id=f1&thingId=t1&tenant=evil.example/', /^error: link refused: halvane:\/\/form/],
    ['swipe left', /^error: .*pag/i],
    ['cover halvane://pairing?q=abc,w1', /^error: no cover on screen$/],
    ['await Nothing like this 0.2', /^error: the screen did not show "Nothing like this" within 0.2 s$/],
  ];
  for (const [command, pattern] of mistakes) {
    const from = j.mark();
    const [line] = await j.step(command, pattern);
    // One error line, and the program still answers.
    await j.step('screen', 'screen HVHomeViewController');
    j.check(j.lines.slice(from).filter((text) => text.startsWith('error: ')).length === 1, `one error line for "${command}" (${line})`);
  }
  await j.step('help', ['usage: halvane', /^ {2}--camera PATH/, /^ {2}cover LINK/]);
  await j.quit();

  // Bad command lines: status 2, the file or option named, nothing written.
  const home = path.join(j.work, 'untouched-home');
  const info = j.writeInfo();
  const malformed = path.join(j.work, 'malformed.json');
  fs.writeFileSync(malformed, '{"PLEXA_API_BASE_URL": ');
  const unreadable = path.join(j.work, 'unreadable.json');
  fs.mkdirSync(unreadable);
  // An identifier names the settings file: one that would name a file
  // outside the home (climbing out, or an absolute path to a settings file
  // that is there) makes the Info file malformed.
  const outside = path.join(j.work, 'outside');
  fs.mkdirSync(outside);
  const victim = path.join(outside, 'victim.json');
  fs.writeFileSync(victim, '{"kept": true}');
  const identified = (name, identifier) => {
    const file = path.join(j.work, name);
    fs.writeFileSync(file, JSON.stringify({ CFBundleIdentifier: identifier, PLEXA_API_BASE_URL: j.baseURL }));
    return file;
  };
  const climbing = identified('climbing.json', path.relative(path.join(home, 'Library', 'Preferences'), path.join(outside, 'x')));
  const absolute = identified('absolute.json', path.join(outside, 'victim'));
  // Nor can one name no file: too long for the settings file's name (no
  // setting could ever be written), empty, or not a text.
  const unnamed = [['long.json', 'a'.repeat(251)], ['empty.json', ''], ['number.json', 1], ['null.json', null]]
    .map(([name, identifier]) => [identified(name, identifier), name]);
  // A NUL in the identifier is shown escaped, never printed raw.
  const nul = identified('nul.json', 'com\u0000x');
  const cases = [
    [['--camera', path.join(j.work, 'no-such-folder')], /cannot read camera pictures .*no-such-folder/],
    [['--info', path.join(j.work, 'missing.json')], /cannot read Info file .*missing\.json/],
    [['--info', malformed], /cannot read Info file .*malformed\.json/],
    [['--info', unreadable], /cannot read Info file .*unreadable\.json/],
    [['--info', climbing], /cannot read Info file .*climbing\.json: .*CFBundleIdentifier/],
    [['--info', absolute], /cannot read Info file .*absolute\.json: .*CFBundleIdentifier/],
    ...unnamed.map(([file, name]) => [['--info', file], new RegExp(`cannot read Info file .*${name.replace('.', '\\.')}: .*CFBundleIdentifier`)]),
    [['--info', nul], /cannot read Info file .*nul\.json: CFBundleIdentifier "com\\u0000x" is not a plain name/],
    [['--no-such-option'], /unknown option --no-such-option/],
    [['--camera'], /--camera needs a value/],
  ];
  for (const [args, pattern] of cases) {
    j.stepName = `halvane ${args.join(' ')}`;
    const { status, stderr } = j.run(j.options.halvane, ['--home', home, ...(args[0] === '--info' ? [] : ['--info', info]), ...args]);
    j.check(status === 2, `exit status 2 (got ${status}; ${stderr.trim()})`);
    j.check(pattern.test(stderr), `the message names the problem (${stderr.trim()})`);
    j.check(!fs.existsSync(home), 'nothing is written under the home');
  }
  j.check(fs.readdirSync(outside).join(' ') === 'victim.json', `nothing is written beside the home (${fs.readdirSync(outside)})`);
  j.check(fs.readFileSync(victim, 'utf8') === '{"kept": true}', 'a settings file outside the home is kept');
}
