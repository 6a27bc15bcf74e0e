'use strict';

// The arguments of our Node tools, read one way: --help or -h prints the
// tool's usage and ends with exit 0; another argument starting with "-" (other
// than the options the tool names, each taking the next argument or `=value`) or too many
// plain arguments is refused with exit 2, before anything is measured or written.

/** Answers {args, options}: the plain arguments in order, and each named option's value. */
function readArgs(usage, { max = Infinity, options = [] } = {}, argv = process.argv.slice(2)) {
  if (argv.some((a) => a === '--help' || a === '-h')) {
    process.stdout.write(`${usage}\n`);
    process.exit(0);
  }
  const refuse = (why) => {
    process.stderr.write(`${why}\n${usage}\n`);
    process.exit(2);
  };
  const args = [];
  const values = {};
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const [name, value] = arg.split(/=(.*)/s);
    if (value !== undefined && options.includes(name)) {
      values[name] = value;
    } else if (options.includes(arg)) {
      if (i + 1 >= argv.length) refuse(`${arg} takes a value`);
      values[arg] = argv[++i];
    } else if (arg.startsWith('-')) {
      refuse(`unknown option ${arg}`);
    } else {
      args.push(arg);
    }
  }
  if (args.length > max) refuse(max === 0 ? `no plain argument is taken, not ${args[0]}` : `at most ${max} argument${max === 1 ? '' : 's'}, not ${args.length}`);
  return { args, options: values };
}

module.exports = { readArgs };
