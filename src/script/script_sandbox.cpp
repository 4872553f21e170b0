// What a context's global environment holds before any track script runs. The engine's time-out
// check counts bytecode instructions only, and a single built-in call can do unbounded work on
// what a script cheaply makes: a sort of an array whose length is four billion and holds
// nothing, a backtracking regular expression, a naive search of a long string for another. The
// built-ins that loop over lengths or text a script chooses are wrapped so that their work is
// charged to the running call's budget first (and refused beyond sizes no track script needs);
// those a track script has no use for are removed. The wrappers keep the originals in their
// closure only, so a script cannot reach around them.
#include <cmath>

#include "script/script_internal.h"

namespace {

// Runs once with the global object as this, because the function is not strict and is called
// without a this binding. Every helper (Array.isArray, getOwnPropertyDescriptor, invoke and the
// rest) is captured before any built-in is replaced. invoke(f, t, args) is f.apply(t, args)
// without looking up apply on f, which a script may have changed. Cost examples: a sort of 1024
// elements pays 1024 × 32 × log2(1026) ≈ 327,800 units; indexOf of a 10-character needle in 6400
// characters pays 400 + 1000 = 1400; any array walk over 1 << 20 = 1,048,576 elements throws.
const char *const SANDBOX_SOURCE = R"js((function (charge) {
    var G = this, O = Object, S = String, AP = Array.prototype, SP = String.prototype;
    var is_array = Array.isArray, own = Object.getOwnPropertyDescriptor, keys = Object.keys;
    var define = Object.defineProperty, proto_of = Object.getPrototypeOf;
    var tag_of = Object.prototype.toString, log = Math.log;
    var invoke = Function.prototype.call.bind(Function.prototype.apply);
    var TE = TypeError, RE = RangeError;
    var LIMIT = 1 << 20, ELEMENT = 32;

    var removed = ['Duktape', 'RegExp', 'Proxy', 'ArrayBuffer', 'DataView', 'Int8Array',
                   'Uint8Array', 'Uint8ClampedArray', 'Int16Array', 'Uint16Array', 'Int32Array',
                   'Uint32Array', 'Float32Array', 'Float64Array', 'CBOR', 'TextEncoder',
                   'TextDecoder', 'performance', 'Buffer'];
    for (var i = 0; i < removed.length; i++) delete G[removed[i]];

    function pay(units) {
        if (!charge(units)) throw new RE('execution timeout');
    }
    function text(x) {
        return typeof x == 'string' ? x : S(x);
    }

    // Regular expressions: literals still compile, but nothing runs one.
    function no_regexp() {
        throw new TE('regular expressions are not available to track scripts');
    }
    function is_regexp(x) {
        return x !== null && (typeof x == 'object' || typeof x == 'function') &&
               (invoke(tag_of, x, []) == '[object RegExp]' || own(x, 'lastIndex') !== undefined);
    }
    var RXP = proto_of(/x/);
    RXP.exec = no_regexp;
    RXP.test = no_regexp;
    SP.match = no_regexp;
    SP.search = no_regexp;

    // String searches compare character by character at every place: n x m in the worst case.
    function search(name) {
        var f = SP[name];
        SP[name] = function () {
            if (this === null || this === undefined) throw new TE('not a string');
            var s = text(this), args = [];
            for (var i = 0; i < arguments.length; i++) {
                var a = arguments[i];
                if (is_regexp(a)) no_regexp();
                args[i] = typeof a == 'function' || a === undefined ? a : text(a);
            }
            var m = typeof args[0] == 'string' ? args[0].length : 0;
            pay(s.length / 16 + s.length * m / 64);
            return invoke(f, s, args);
        };
    }
    var searches = ['indexOf', 'lastIndexOf', 'split', 'replace', 'includes', 'startsWith',
                    'endsWith', 'localeCompare'];
    for (var i = 0; i < searches.length; i++) search(searches[i]);

    // Array built-ins walk every index up to the length, holes included. An array-like's length
    // must be its own plain number, so that the built-in reads the length paid for.
    function length_of(o) {
        if (is_array(o)) return o.length;
        if (o === null || o === undefined) return 0;
        var b = O(o), d = own(b, 'length');
        if (d === undefined) {
            if ('length' in b) throw new TE('array-like with an inherited length');
            return 0;
        }
        if (!('value' in d) || typeof d.value != 'number')
            throw new TE('array-like whose length is not a plain number');
        return d.value >>> 0;
    }
    function walk(name, sorting) {
        var f = AP[name];
        AP[name] = function () {
            var n = length_of(this);
            if (name == 'concat')
                for (var i = 0; i < arguments.length; i++)
                    if (is_array(arguments[i])) n += arguments[i].length;
            if (n > LIMIT) throw new RE('array too long for a track script');
            pay(n * ELEMENT * (sorting ? log(n + 2) / log(2) : 1));
            return invoke(f, this, arguments);
        };
    }
    var walks = ['concat', 'join', 'toLocaleString', 'reverse', 'shift', 'unshift', 'slice',
                 'splice', 'indexOf', 'lastIndexOf', 'every', 'some', 'forEach', 'map',
                 'filter', 'reduce', 'reduceRight'];
    for (var i = 0; i < walks.length; i++) walk(walks[i], false);
    walk('sort', true);

    // JSON text: parsing is paid by length; a value is first copied as plain data (toJSON and
    // the replacer applied once, arrays walked here where the budget sees it), so that the
    // built-in meets no getter, no toJSON and no hole.
    var stringify = JSON.stringify, parse = JSON.parse;
    JSON.parse = function (t, reviver) {
        t = text(t);
        pay(t.length / 4);
        return invoke(parse, JSON, arguments.length > 1 ? [t, reviver] : [t]);
    };
    JSON.stringify = function (value, replacer, space) {
        var fn = typeof replacer == 'function' ? replacer : undefined, stack = [];
        if (is_array(replacer) && replacer.length > LIMIT) throw new RE('replacer too long');
        function plain(holder, key, v) {
            if (v !== null && typeof v == 'object' && typeof v.toJSON == 'function') v = v.toJSON(key);
            if (fn) v = invoke(fn, holder, [key, v]);
            if (typeof v == 'function') return undefined;
            if (v === null || typeof v != 'object') return v;
            var tag = invoke(tag_of, v, []);
            if (tag == '[object Number]' || tag == '[object String]' || tag == '[object Boolean]')
                return v;
            for (var i = 0; i < stack.length; i++)
                if (stack[i] === v) throw new TE('cyclic value in JSON.stringify');
            stack[stack.length] = v;
            var out;
            if (is_array(v)) {
                if (v.length > LIMIT) throw new RE('array too long for a track script');
                out = [];
                for (var k = 0; k < v.length; k++) {
                    var e = plain(v, S(k), v[k]);
                    out[k] = e === undefined ? null : e;
                }
            } else {
                out = {};
                var ks = keys(v);
                for (var k = 0; k < ks.length; k++) {
                    var e = plain(v, ks[k], v[ks[k]]);
                    if (e !== undefined)
                        define(out, ks[k], { value: e, enumerable: true, writable: true,
                                             configurable: true });
                }
            }
            stack.length = stack.length - 1;
            return out;
        }
        var root = plain({ '': value }, '', value);
        return invoke(stringify, JSON, [root, fn ? undefined : replacer, space]);
    };

    // Compiling is paid by the source's length; eval becomes the global (indirect) eval.
    var eval0 = G.eval;
    G.eval = function (src) {
        if (typeof src != 'string') return src;
        pay(src.length);
        return eval0(src);
    };
    var F = Function, FP = F.prototype;
    var compile = function () {
        var a = [], n = 0;
        for (var i = 0; i < arguments.length; i++) {
            a[i] = text(arguments[i]);
            n += a[i].length;
        }
        pay(n);
        return invoke(F, undefined, a);
    };
    compile.prototype = FP;
    define(FP, 'constructor', { value: compile, writable: true, configurable: true });
    G.Function = compile;
}))js";

// The wrappers' one way into the host: charge(units) is true while the call is within budget.
duk_ret_t charge(duk_context *ctx) {
    // The one argument is the cost a wrapper computed, a fraction or a large number, never rounded
    // here.
    double units = script_arg_number(ctx, 0);
    // NaN fails units >= 0, so NaN, negative costs, Infinity and anything from 1e15 up are all
    // charged as 1e15. A malformed cost never passes as free, and the value handed to
    // script_charge stays within a fixed range.
    duk_push_boolean(ctx, script_charge(units >= 0 && units < 1e15 ? units : 1e15));
    // One return value, the boolean on top of the stack, which the wrappers' pay reads to decide
    // whether to throw a RangeError.
    return 1;
}

} // namespace

// Compiles and runs the sandbox program, then calls the function it yields with charge as its
// argument. The call removes the listed globals and replaces the prototype methods in the
// context's shared global environment, so it has to come before any track script runs in that
// context. The value stack is left as it was found.
void script_sandbox_install(duk_context *ctx) {
    // duk_compile_string_filename takes the file name from the top of the value stack, so it is
    // pushed first; errors thrown inside the wrappers then name sandbox.js.
    duk_push_string(ctx, "sandbox.js");
    // Flags 0 compile the source as a program. The parenthesised function expression is its only
    // statement, so running the program yields the function as its completion value.
    duk_compile_string_filename(ctx, 0, SANDBOX_SOURCE);
    duk_call(ctx, 0); // the function expression's value
    // With nargs 1 the native function always sees exactly one argument slot, index 0, which
    // script_arg_number reads.
    duk_push_c_function(ctx, charge, 1);
    // Runs the sandbox body. charge is bound to the function's parameter and is referenced from
    // nowhere else, so only the wrappers' closures can reach it.
    duk_call(ctx, 1);
    // Drops the function's undefined return value, leaving the stack with the depth it had on
    // entry.
    duk_pop(ctx);
}
